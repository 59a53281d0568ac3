#pragma once

#include <stddef.h>

#include <vector>

// The encoder of the package archive's member format (the format is
// described in streams/MemberFormat.h). Setup contains only the decoder.

// How items are chosen. Optimal gives the smallest output; the other two are
// kept for comparison.
enum class Parse {
    // The longest match at each position, else a literal.
    Greedy,
    // As Greedy, but a match gives way to a literal when the next position
    // has a longer one.
    Lazy,
    // The fewest bits (9 a literal, 17 a match) over the whole input.
    Optimal,
};

struct CompressOptions {
    Parse parse = Parse::Optimal;
    // Threads for the match search; 0 for all hardware threads. The output
    // is the same for every count.
    int threads = 0;
};

// The member's compressed form: 4-byte little-endian length, then the groups.
// Inputs above 2^31-1 bytes, which no stream position can hold, give an
// empty result.
std::vector<unsigned char> Compress(const unsigned char* data, size_t size, const CompressOptions& options = {});
