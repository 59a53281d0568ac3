#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

// A small 64-bit program image with one section, ".rsrc", holding the
// resource tree of one resource: type name "TXT", id 122, language 0x409.
class ImageBuilder {
public:
    // The image, carrying text as its resource.
    std::string Build(const std::string& text)
    {
        bytes.assign(0x200, '\0');
        Put16(0, 0x5A4D);
        Put32(0x3C, 0x40);
        Put32(0x40, 0x00004550);
        const size_t file = 0x44, optional = file + 20;
        Put16(file, 0x8664);
        Put16(file + 2, 1);
        Put16(file + 16, 240);
        Put16(optional, 0x20B);
        Put32(optional + 108, 16);
        Put32(optional + 112 + 8 * 2, SectionRva);
        // The tree: the directories of types, ids and languages, the name
        // string, the data entry, the data.
        const uint32_t idDir = 0x18, languageDir = 0x30, name = 0x60, entry = 0x70, data = 0x80;
        std::string tree(data, '\0');
        auto put16 = [&](size_t at, uint32_t v) { tree[at] = char(v); tree[at + 1] = char(v >> 8); };
        auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
        put16(12, 1);
        put32(16, 0x80000000u | name);
        put32(20, 0x80000000u | idDir);
        put16(idDir + 14, 1);
        put32(idDir + 16, 122);
        put32(idDir + 20, 0x80000000u | languageDir);
        put16(languageDir + 14, 1);
        put32(languageDir + 16, 0x409);
        put32(languageDir + 20, entry);
        put16(name, 3);
        put16(name + 2, 'T');
        put16(name + 4, 'X');
        put16(name + 6, 'T');
        put32(entry, SectionRva + data);
        put32(entry + 4, static_cast<uint32_t>(text.size()));
        tree += text;
        const size_t section = optional + 240;
        memcpy(&bytes[section], ".rsrc", 5);
        Put32(section + 8, static_cast<uint32_t>(tree.size()));
        Put32(section + 12, SectionRva);
        Put32(section + 16, static_cast<uint32_t>(tree.size()));
        Put32(section + 20, 0x200);
        Put32(optional + 112 + 8 * 2 + 4, static_cast<uint32_t>(tree.size()));
        return bytes + tree;
    }

private:
    static constexpr uint32_t SectionRva = 0x1000;
    void Put16(size_t at, uint32_t v)
    {
        bytes[at] = char(v);
        bytes[at + 1] = char(v >> 8);
    }
    void Put32(size_t at, uint32_t v)
    {
        Put16(at, v & 0xFFFF);
        Put16(at + 2, v >> 16);
    }
    std::string bytes;
};
