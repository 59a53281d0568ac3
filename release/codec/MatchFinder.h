#pragma once

#include <stddef.h>
#include <stdint.h>

#include "streams/MemberFormat.h"

namespace codec {

constexpr int MinMatch = MemberMinMatch;
constexpr int MaxMatch = MemberMaxMatch;
constexpr int Window = MemberWindowSize;

// The longest earlier copy of the bytes at one position; length 0 when none
// of at least MinMatch bytes exists.
struct Match {
    uint16_t distance;
    uint8_t length;
};

// Fills out[p - from] with the longest match at every position p in
// [from, to) of data: distance 1 to Window, length up to MaxMatch and up to
// the end of data (matches may overlap the bytes they produce). Exact: no
// longer match exists. The search is split over up to threads threads; the
// result does not depend on their count.
void FindLongestMatches(const unsigned char* data, size_t size, size_t from, size_t to, Match* out, int threads);

}  // namespace codec
