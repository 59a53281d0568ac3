#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "system/Paths.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/ProgramManifest.h"
#include "tests/support/TempDir.h"

// The built autorun.exe as a file: a 64-bit GUI program whose imports are
// all libraries that the loader takes from the system directory whatever
// lies beside the program.

TEST(ProgramFile, AutorunIsA64BitGuiProgramImportingOnlyKnownSystemLibraries)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    ProgramFile pe = ReadProgramFile(ReadWholeFile(std::string(dir.CStr()) + "\\autorun.exe"));
    ASSERT_TRUE(pe.valid);
    EXPECT_EQ(IMAGE_FILE_MACHINE_AMD64, pe.machine);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, pe.subsystem);
    // The system's known DLLs: the loader never looks for these beside the
    // program. The common controls are not among them, so the launcher
    // loads them itself.
    const std::set<std::string> known = {"kernel32.dll", "user32.dll",   "gdi32.dll", "shell32.dll",
                                         "msvcrt.dll",   "advapi32.dll", "ole32.dll", "oleaut32.dll"};
    EXPECT_TRUE(pe.imports.count("kernel32.dll"));
    EXPECT_FALSE(pe.imports.count("comctl32.dll"));
    EXPECT_FALSE(pe.imports.count("oleacc.dll"));
    for (const std::string& dll : pe.imports)
        EXPECT_TRUE(known.count(dll)) << dll << " is imported";
}

// The launcher needs no rights of its own: it runs as the user, and the
// shell asks for elevation when it starts Setup. Like Setup it names
// Windows Vista to 11, takes UTF-8 as its code page and uses the common
// controls of version 6.
TEST(ProgramFile, AutorunCarriesItsApplicationManifest)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    ExpectKitManifest(std::string(dir.CStr()) + "\\autorun.exe", "asInvoker");
}
