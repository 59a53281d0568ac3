#pragma once

#include <limits.h>
#include <stdint.h>

#include "streams/PackFormat.h"

// The compressed form of a package archive member, shared by the decoder
// (streams/Decoder.h) and the compressor (release/codec).
//
// The decoded length as 4 bytes, unsigned little-endian, then groups until
// the input ends. A group is a flag byte and up to eight items, one per flag
// bit from bit 0 up: a 1 bit is a literal byte; a 0 bit is a match of two
// bytes lo, hi with distance (lo | (hi & 0x0F) << 8) + 1 (1 to 4,096) and
// length (hi >> 4) + 3 (3 to 18), copying bytes output that many positions
// earlier (the copy may overlap its own output). There is no end marker; the
// last group may stop before its eighth item.
constexpr int MemberLengthFieldSize = 4;
constexpr int MemberGroupItems = 8;
constexpr int MemberWindowSize = 4096;
constexpr int MemberMinMatch = 3;
constexpr int MemberMaxMatch = 18;

inline int MatchDistance(unsigned lo, unsigned hi)
{
    return static_cast<int>(lo | (hi & 0x0F) << 8) + 1;
}

inline int MatchLength(unsigned hi)
{
    return static_cast<int>(hi >> 4) + MemberMinMatch;
}

// distance 1 to MemberWindowSize, length MemberMinMatch to MemberMaxMatch.
inline void StoreMatch(unsigned char out[2], int distance, int length)
{
    int d = distance - 1;
    out[0] = static_cast<unsigned char>(d & 0xFF);
    out[1] = static_cast<unsigned char>(d >> 8 | (length - MemberMinMatch) << 4);
}

// The decoded length of a length field, or -1 for one that no stream
// position can hold.
inline int DecodeMemberLength(const unsigned char field[MemberLengthFieldSize])
{
    uint32_t total = LoadU32(field);
    return total > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(total);
}
