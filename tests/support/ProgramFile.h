#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

// What the tests check of a built 64-bit program: its machine, its
// subsystem and the libraries it imports, read from the file's bytes.
struct ProgramFile {
    bool valid = false;  // a 64-bit PE file whose import table could be read
    WORD machine = 0;
    WORD subsystem = 0;
    std::set<std::string> imports;  // lower case
};

namespace program_file {

template <class T>
bool ReadAt(const std::string& file, size_t offset, T& out)
{
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace program_file

// Reads the facts above from a program's bytes; every offset is checked
// against the file's size, so any bytes at all give a result.
inline ProgramFile ReadProgramFile(const std::string& file)
{
    using program_file::ReadAt;
    ProgramFile pe;
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!ReadAt(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !ReadAt(file, dos.e_lfanew, nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return pe;
    pe.machine = nt.FileHeader.Machine;
    pe.subsystem = nt.OptionalHeader.Subsystem;

    size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    auto fileOffset = [&](DWORD rva, size_t& out) {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (!ReadAt(file, sections + i * sizeof section, section))
                return false;
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
                out = rva - section.VirtualAddress + section.PointerToRawData;
                return true;
            }
        }
        return false;
    };

    size_t at = 0;
    DWORD importRva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (importRva == 0 || !fileOffset(importRva, at))
        return pe;
    for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry;
        if (!ReadAt(file, at, entry))
            return pe;
        if (entry.Name == 0)
            break;
        size_t name = 0;
        if (!fileOffset(entry.Name, name) || name >= file.size())
            return pe;
        std::string dll(file.c_str() + name);
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        pe.imports.insert(dll);
    }
    pe.valid = true;
    return pe;
}
