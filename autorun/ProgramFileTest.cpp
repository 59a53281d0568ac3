#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "system/Paths.h"
#include "tests/support/ProgramManifest.h"
#include "tests/support/TempDir.h"

// The built autorun.exe as a file: a 64-bit GUI program whose imports are
// all libraries that the loader takes from the system directory whatever
// lies beside the program.

namespace {

struct ProgramFile {
    bool read = false;
    WORD machine = 0;
    WORD subsystem = 0;
    std::set<std::string> imports;  // lower case
};

template <class T>
bool At(const std::string& bytes, size_t offset, T& out)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof out)
        return false;
    memcpy(&out, bytes.data() + offset, sizeof out);
    return true;
}

ProgramFile ReadProgram(const std::string& path)
{
    ProgramFile pe;
    std::string bytes = ReadWholeFile(path);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!At(bytes, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !At(bytes, dos.e_lfanew, nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE)
        return pe;
    pe.machine = nt.FileHeader.Machine;
    if (nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return pe;
    pe.subsystem = nt.OptionalHeader.Subsystem;

    size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    auto fileOffset = [&](DWORD rva, size_t& out) {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER s;
            if (!At(bytes, sections + i * sizeof s, s))
                return false;
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) {
                out = s.PointerToRawData + (rva - s.VirtualAddress);
                return true;
            }
        }
        return false;
    };
    size_t entry;
    DWORD importRva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (importRva == 0 || !fileOffset(importRva, entry))
        return pe;
    for (;; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR d;
        if (!At(bytes, entry, d))
            return pe;
        if (d.Name == 0)
            break;
        size_t name;
        if (!fileOffset(d.Name, name) || name >= bytes.size())
            return pe;
        std::string dll(bytes.c_str() + name);
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        pe.imports.insert(dll);
    }
    pe.read = true;
    return pe;
}

}  // namespace

TEST(ProgramFile, AutorunIsA64BitGuiProgramImportingOnlyKnownSystemLibraries)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    ProgramFile pe = ReadProgram(std::string(dir.CStr()) + "\\autorun.exe");
    ASSERT_TRUE(pe.read);
    EXPECT_EQ(IMAGE_FILE_MACHINE_AMD64, pe.machine);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, pe.subsystem);
    // The system's known DLLs: the loader never looks for these beside the
    // program. The common controls are not among them, so the launcher
    // loads them itself.
    const std::set<std::string> known = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll",
                                         "msvcrt.dll",   "advapi32.dll", "ole32.dll"};
    EXPECT_TRUE(pe.imports.count("kernel32.dll"));
    EXPECT_FALSE(pe.imports.count("comctl32.dll"));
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
