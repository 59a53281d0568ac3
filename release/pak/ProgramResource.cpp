/*
 * Reads the whole program into memory and walks its PE headers, section table and resource tree
 * down to one resource, whose bytes are copied out. Image does the bounds-checked reads, and
 * ResourceReader builds the walk from them. Open has to succeed before Find, because it sets the
 * place of the section table and the base of the tree that the later steps count from. Both
 * classes keep references, so the byte string must outlive them. A failed read ends the walk with
 * false and an error, to which ReadProgramResource adds the program's path.
 */
#include "release/pak/ProgramResource.h"

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>

namespace {

// The PE layout this reader walks, at its offsets.
constexpr size_t DosNewHeaderOffset = 0x3C;
constexpr size_t FileHeaderSize = 20;
constexpr size_t SectionHeaderSize = 40;
constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;
// Offsets in the optional header of the count of data directories, per
// magic; the directories follow the count.
constexpr size_t Pe32DirectoryCount = 92;
// Sixteen bytes further than in PE32, as the four stack and heap sizes before the count are 8
// bytes wide here instead of 4.
constexpr size_t Pe32PlusDirectoryCount = 108;
constexpr uint32_t ResourceDirectoryIndex = 2;
constexpr size_t ResourceDirectoryHeaderSize = 16;
constexpr size_t ResourceEntrySize = 8;
// Set in an entry's first field, it marks the offset of a name string instead of a number; set in
// the second, the offset of a subdirectory instead of a data entry.
constexpr uint32_t HighBit = 0x80000000u;

class Image {
public:
    explicit Image(const std::string& bytes) : bytes(bytes) {}

    bool U16(size_t at, uint16_t& v) const { return Read(at, &v, 2); }
    bool U32(size_t at, uint32_t& v) const { return Read(at, &v, 4); }
    size_t Size() const { return bytes.size(); }
    const std::string& Bytes() const { return bytes; }

private:
    // Little-endian fields, read byte by byte so that the host's order
    // does not matter.
    bool Read(size_t at, void* out, size_t n) const
    {
        // Compared by subtraction because at + n could wrap for a huge offset. With 100 bytes, a
        // 2-byte read at 99 fails, since 100 - 99 is less than 2.
        if (at > bytes.size() || bytes.size() - at < n)
            return false;
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        // The caller's variable is only 2 bytes wide here, and going through v16 picks the low
        // half on a big-endian host too.
        if (n == 2) {
            uint16_t v16 = static_cast<uint16_t>(v);
            memcpy(out, &v16, 2);
        } else {
            memcpy(out, &v, 4);
        }
        return true;
    }

    const std::string& bytes;
};

struct Section {
    // The size is that of the section's data in the file, not its size in memory, so an address
    // past the stored data maps to nothing.
    uint32_t address, size, offset;
};

class ResourceReader {
public:
    explicit ResourceReader(const Image& image) : image(image) {}

    // Finds the resource directory; false with error otherwise.
    bool Open(std::string& error)
    {
        uint32_t newHeader = 0, signature = 0;
        uint16_t mz = 0, sectionCount = 0, optionalSize = 0, magic = 0;
        // The order matters: newHeader has to be read before it can serve as the offset of the
        // signature.
        if (!image.U16(0, mz) || mz != 0x5A4D || !image.U32(DosNewHeaderOffset, newHeader) ||
            !image.U32(newHeader, signature) || signature != 0x00004550) {
            error = "not a Windows program";
            return false;
        }
        size_t fileHeader = size_t(newHeader) + 4;
        size_t optional = fileHeader + FileHeaderSize;
        if (!image.U16(fileHeader + 2, sectionCount) || !image.U16(fileHeader + 16, optionalSize) ||
            !image.U16(optional, magic) || (magic != Pe32Magic && magic != Pe32PlusMagic)) {
            error = "not a Windows program";
            return false;
        }
        size_t countAt = optional + (magic == Pe32Magic ? Pe32DirectoryCount : Pe32PlusDirectoryCount);
        uint32_t directoryCount = 0, resourceSize = 0;
        // An entry is an address and a size of 4 bytes each. For PE32+ entry 2 has its address at
        // 108 + 4 + 16 = 128 in the optional header and its size at 132. The count must be above 2
        // for the entry to exist at all.
        if (!image.U32(countAt, directoryCount) || directoryCount <= ResourceDirectoryIndex ||
            !image.U32(countAt + 4 + 8 * ResourceDirectoryIndex, resourceRva) ||
            !image.U32(countAt + 8 + 8 * ResourceDirectoryIndex, resourceSize) || resourceRva == 0) {
            error = "the program has no resources";
            return false;
        }
        // The section table starts where the optional header ends by its own recorded size,
        // whatever the number of data directories.
        sections = optional + optionalSize;
        this->sectionCount = sectionCount;
        if (!FileOffset(resourceRva, base)) {
            error = "the resource directory lies outside the file";
            return false;
        }
        return true;
    }

    // The file offset of the data of (type, id), first language.
    bool Find(const std::string& type, int id, size_t& offset, uint32_t& size, std::string& error)
    {
        uint32_t names = 0, languages = 0, entry = 0, rva = 0;
        // The root of the tree is at offset 0 from base. Each level hands its subdirectory's
        // offset to the next.
        if (!NamedSubdirectory(0, type, names) || !NumberedSubdirectory(names, static_cast<uint32_t>(id), languages) ||
            !FirstEntry(languages, entry)) {
            error = "no resource " + type + " " + std::to_string(id);
            return false;
        }
        // The last level must point to a data entry, so a set high bit is refused. The data's
        // address there is relative to the image, unlike the tree's offsets, and goes through the
        // section table. The final comparison guarantees that the range lies wholly within the
        // file.
        if ((entry & HighBit) != 0 || !image.U32(base + entry, rva) || !image.U32(base + entry + 4, size) ||
            !FileOffset(rva, offset) || offset > image.Size() || image.Size() - offset < size) {
            error = "resource " + type + " " + std::to_string(id) + " lies outside the file";
            return false;
        }
        return true;
    }

private:
    // Maps an address in the loaded image to a place in the file. With a section at address 0x1000
    // stored at 0x200, address 0x1080 gives 0x200 + 0x80 = 0x280.
    bool FileOffset(uint32_t rva, size_t& offset) const
    {
        for (uint16_t i = 0; i < sectionCount; ++i) {
            size_t at = sections + i * SectionHeaderSize;
            Section s{};
            if (!image.U32(at + 12, s.address) || !image.U32(at + 16, s.size) || !image.U32(at + 20, s.offset))
                return false;
            // The first test keeps the unsigned subtraction from wrapping for an address below the
            // section.
            if (rva >= s.address && rva - s.address < s.size) {
                offset = size_t(s.offset) + (rva - s.address);
                return true;
            }
        }
        return false;
    }

    // The entries of the directory at dir (an offset from base): named ones
    // first, then numbered ones.
    bool Counts(uint32_t dir, uint16_t& named, uint16_t& numbered) const
    {
        return image.U16(base + dir + 12, named) && image.U16(base + dir + 14, numbered);
    }

    bool NamedSubdirectory(uint32_t dir, const std::string& name, uint32_t& sub) const
    {
        uint16_t named = 0, numbered = 0;
        if (!Counts(dir, named, numbered))
            return false;
        for (uint16_t i = 0; i < named; ++i) {
            size_t at = base + dir + ResourceDirectoryHeaderSize + i * ResourceEntrySize;
            uint32_t nameField = 0, target = 0;
            if (!image.U32(at, nameField) || !image.U32(at + 4, target))
                return false;
            if ((nameField & HighBit) != 0 && (target & HighBit) != 0 && NameIs(nameField & ~HighBit, name)) {
                sub = target & ~HighBit;
                return true;
            }
        }
        return false;
    }

    bool NumberedSubdirectory(uint32_t dir, uint32_t id, uint32_t& sub) const
    {
        uint16_t named = 0, numbered = 0;
        if (!Counts(dir, named, numbered))
            return false;
        // The index is 32 bits wide because the two 16-bit counts together can exceed 65,535,
        // which a 16-bit index would never reach.
        for (uint32_t i = named; i < uint32_t(named) + numbered; ++i) {
            size_t at = base + dir + ResourceDirectoryHeaderSize + i * ResourceEntrySize;
            uint32_t nameField = 0, target = 0;
            if (!image.U32(at, nameField) || !image.U32(at + 4, target))
                return false;
            if (nameField == id && (target & HighBit) != 0) {
                sub = target & ~HighBit;
                return true;
            }
        }
        return false;
    }

    bool FirstEntry(uint32_t dir, uint32_t& target) const
    {
        uint16_t named = 0, numbered = 0;
        if (!Counts(dir, named, numbered) || named + numbered == 0)
            return false;
        // The second field of the first entry, at 16 + 4 = 20. Its high bit is left in for Find to
        // judge.
        return image.U32(base + dir + ResourceDirectoryHeaderSize + 4, target);
    }

    // A directory string: a 16-bit count of UTF-16 units, then the units.
    bool NameIs(uint32_t at, const std::string& name) const
    {
        uint16_t length = 0;
        if (!image.U16(base + at, length) || length != name.size())
            return false;
        for (uint16_t i = 0; i < length; ++i) {
            uint16_t unit = 0;
            if (!image.U16(base + at + 2 + 2 * size_t(i), unit))
                return false;
            // Units outside a to z stay as they are; the cast of name[i] keeps a byte above 0x7F
            // from turning into a huge value through sign extension.
            auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
            if (upper(unit) != upper(static_cast<unsigned char>(name[i])))
                return false;
        }
        return true;
    }

    const Image& image;
    uint32_t resourceRva = 0;
    size_t sections = 0;
    uint16_t sectionCount = 0;
    size_t base = 0;
};

}  // namespace

bool ReadProgramResource(const std::string& program, const std::string& type, int id, std::string& data,
                         std::string& error)
{
    std::ifstream in(program, std::ios::binary);
    if (!in) {
        error = "cannot read " + program;
        return false;
    }
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image image(bytes);
    ResourceReader reader(image);
    size_t offset = 0;
    uint32_t size = 0;
    if (!reader.Open(error) || !reader.Find(type, id, offset, size, error)) {
        error = program + ": " + error;
        return false;
    }
    // Reached only after Find has checked offset and size; substr would throw on an offset past
    // the end and silently shorten a size too large. On failure data keeps its old contents.
    data = bytes.substr(offset, size);
    return true;
}
