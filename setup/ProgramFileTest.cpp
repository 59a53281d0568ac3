#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "system/Paths.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/ProgramManifest.h"
#include "tests/support/TempDir.h"

// Setup runs from a CD with nothing but the system's own DLLs: a 64-bit GUI
// program whose imports are all system libraries.

TEST(ProgramFile, SetupIsA64BitGuiProgramImportingOnlySystemLibraries)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    ProgramFile pe = ReadProgramFile(ReadWholeFile(std::string(dir.CStr()) + "\\Setup.exe"));
    ASSERT_TRUE(pe.valid);
    EXPECT_EQ(IMAGE_FILE_MACHINE_AMD64, pe.machine);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, pe.subsystem);
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
                                          "ole32.dll",    "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "oleaut32.dll"};
    EXPECT_TRUE(pe.imports.count("kernel32.dll"));
    for (const std::string& dll : pe.imports)
        EXPECT_TRUE(system.count(dll)) << dll << " is not a system library";
}

TEST(ProgramFile, ReaderRejectsWhatIsNoProgram)
{
    EXPECT_FALSE(ReadProgramFile("").valid);
    EXPECT_FALSE(ReadProgramFile("MZ this is text, not a program").valid);
    // This test program is a console program: the check above can tell.
    char path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, path, sizeof path));
    ProgramFile pe = ReadProgramFile(ReadWholeFile(path));
    ASSERT_TRUE(pe.valid);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_CUI, pe.subsystem);
}

// Setup writes below "Program Files" and under HKEY_LOCAL_MACHINE, and
// Windows gives a 64-bit program without a manifest neither the rights nor
// write virtualisation: it must ask for administrator rights (the same file
// is the uninstaller). It names Windows Vista to 11, takes UTF-8 as its
// code page and uses the common controls of version 6.
TEST(ProgramFile, SetupCarriesItsApplicationManifest)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    ExpectKitManifest(std::string(dir.CStr()) + "\\Setup.exe", "requireAdministrator");
}

TEST(ProgramFile, ManifestReaderTellsAProgramWithoutOne)
{
    // This test program carries Setup's resources but no manifest.
    char path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, path, sizeof path));
    EXPECT_FALSE(ReadProgramManifest(path).found);
    EXPECT_FALSE(ReadProgramManifest("C:\\no such program.exe").found);
}

TEST(ProgramFile, ManifestReaderTellsAManifestThatIsNotWellFormed)
{
    struct Case {
        const char* text;
        bool wellFormed;
        const char* level;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><assembly><!-- a note --><a x=\"1\"/><b>text</b></assembly>", true, ""},
        {"<assembly><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></assembly>", true,
         "asInvoker"},
        {"<assembly><b></assembly>", false, ""},
        {"<assembly><b></c></assembly>", false, ""},
        {"<assembly>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramManifest m;
        m.text = c.text;
        program_manifest::Read(m);
        EXPECT_EQ(c.wellFormed, m.wellFormed);
        EXPECT_EQ(c.level, m.executionLevel);
    }
}
