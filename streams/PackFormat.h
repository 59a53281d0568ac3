#pragma once

#include <stdint.h>

// On-disk layout of the package archive. All integers are little-endian and
// nothing is padded; the structures are encoded and decoded field by field,
// never copied as C structs.
//
//   header     12 bytes  magic "BRNPAK", u16 count, u32 dirOffset
//   members    each member's bytes, contiguous, where the directory says
//   directory  count entries of 28 bytes: name[16] (NUL-padded, no
//              terminator at 16 bytes), u32 offset, u32 size, u32 reserved (0)
//
// A plain archive has its header at offset 0 and its directory directly
// after the last member. An archive appended to an executable (a file that
// starts with "MZ") has the header as a trailer: the last 12 bytes of the
// file, directly after the directory.
constexpr int PackHeaderSize = 12;
constexpr int PackEntrySize = 28;
constexpr int PackNameSize = 16;
constexpr int PackMaxEntries = 0xFFFF;
constexpr char PackMagic[6] = {'B', 'R', 'N', 'P', 'A', 'K'};

struct PackHeader {
    uint16_t count = 0;
    uint32_t dirOffset = PackHeaderSize;
};

struct PackEntry {
    char name[PackNameSize] = {};
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t reserved = 0;
};

inline uint32_t LoadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline bool HasPackMagic(const unsigned char* p)
{
    for (int i = 0; i < 6; ++i) {
        if (p[i] != static_cast<unsigned char>(PackMagic[i]))
            return false;
    }
    return true;
}

inline void EncodePackHeader(const PackHeader& h, unsigned char out[PackHeaderSize])
{
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<unsigned char>(PackMagic[i]);
    out[6] = static_cast<unsigned char>(h.count);
    out[7] = static_cast<unsigned char>(h.count >> 8);
    StoreU32(out + 8, h.dirOffset);
}

inline PackHeader DecodePackHeader(const unsigned char in[PackHeaderSize])
{
    PackHeader h;
    h.count = static_cast<uint16_t>(in[6] | in[7] << 8);
    h.dirOffset = LoadU32(in + 8);
    return h;
}

inline void EncodePackEntry(const PackEntry& e, unsigned char out[PackEntrySize])
{
    for (int i = 0; i < PackNameSize; ++i)
        out[i] = static_cast<unsigned char>(e.name[i]);
    StoreU32(out + 16, e.offset);
    StoreU32(out + 20, e.size);
    StoreU32(out + 24, e.reserved);
}

inline PackEntry DecodePackEntry(const unsigned char in[PackEntrySize])
{
    PackEntry e;
    for (int i = 0; i < PackNameSize; ++i)
        e.name[i] = static_cast<char>(in[i]);
    e.offset = LoadU32(in + 16);
    e.size = LoadU32(in + 20);
    e.reserved = 0;
    return e;
}
