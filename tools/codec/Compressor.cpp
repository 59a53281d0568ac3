#include "tools/codec/Compressor.h"

#include <limits.h>
#include <stdint.h>

#include <thread>

#include "tools/codec/MatchFinder.h"

using codec::Match;

namespace {

constexpr uint32_t LiteralBits = 9;
constexpr uint32_t MatchBits = 17;
// The input is parsed in blocks so that the per-position tables stay small
// for large inputs. The optimal parse of a block looks this far past its
// end, far beyond where parses that start apart have joined again, so the
// cut costs nothing measurable.
constexpr size_t Block = size_t(1) << 22;
constexpr size_t Lookahead = 4096;

// Appends items, opening a flag byte before every eighth.
class Emitter {
public:
    explicit Emitter(std::vector<unsigned char>& out) : out(out) {}

    void Literal(unsigned char c)
    {
        Flag(1);
        out.push_back(c);
    }
    void Copy(int distance, int length)
    {
        Flag(0);
        int d = distance - 1;
        out.push_back(static_cast<unsigned char>(d & 0xFF));
        out.push_back(static_cast<unsigned char>(d >> 8 | (length - codec::MinMatch) << 4));
    }

private:
    void Flag(unsigned bit)
    {
        if (items == 0) {
            flagAt = out.size();
            out.push_back(0);
        }
        out[flagAt] = static_cast<unsigned char>(out[flagAt] | bit << items);
        items = (items + 1) & 7;
    }

    std::vector<unsigned char>& out;
    size_t flagAt = 0;
    unsigned items = 0;
};

// Each parse emits the items that start in [start, end) of the block whose
// matches are given from start on, and returns where the next block starts
// (a match may run past end).
size_t ParseGreedy(const unsigned char* data, size_t start, size_t end, const Match* m, Emitter& e)
{
    size_t p = start;
    while (p < end) {
        const Match& here = m[p - start];
        if (here.length >= codec::MinMatch) {
            e.Copy(here.distance, here.length);
            p += here.length;
        } else {
            e.Literal(data[p++]);
        }
    }
    return p;
}

size_t ParseLazy(const unsigned char* data, size_t start, size_t end, size_t limit, const Match* m, Emitter& e)
{
    size_t p = start;
    while (p < end) {
        const Match& here = m[p - start];
        bool longerNext = p + 1 < limit && m[p + 1 - start].length > here.length;
        if (here.length >= codec::MinMatch && !longerNext) {
            e.Copy(here.distance, here.length);
            p += here.length;
        } else {
            e.Literal(data[p++]);
        }
    }
    return p;
}

// Fewest bits from every position to the end of the looked-at range, taking
// any length up to the longest match (a match of every shorter length exists
// at the same distance), then the items along that path.
class OptimalParser {
public:
    size_t Parse(const unsigned char* data, size_t start, size_t end, size_t limit, const Match* m, Emitter& e)
    {
        size_t n = limit - start;
        cost.assign(n + 1, 0);
        choice.assign(n, 0);
        for (size_t i = n; i-- > 0;) {
            uint32_t best = cost[i + 1] + LiteralBits;
            uint8_t pick = 0;
            size_t longest = m[i].length < n - i ? m[i].length : n - i;
            for (size_t len = codec::MinMatch; len <= longest; ++len) {
                uint32_t c = cost[i + len] + MatchBits;
                if (c < best) {
                    best = c;
                    pick = static_cast<uint8_t>(len);
                }
            }
            cost[i] = best;
            choice[i] = pick;
        }
        size_t i = 0;
        while (start + i < end) {
            if (choice[i] == 0) {
                e.Literal(data[start + i]);
                ++i;
                continue;
            }
            e.Copy(m[i].distance, choice[i]);
            i += choice[i];
        }
        return start + i;
    }

private:
    std::vector<uint32_t> cost;
    std::vector<uint8_t> choice;
};

}  // namespace

std::vector<unsigned char> Compress(const unsigned char* data, size_t size, const CompressOptions& options)
{
    std::vector<unsigned char> out;
    if (size > static_cast<size_t>(INT_MAX))
        return out;
    int threads = options.threads;
    if (threads <= 0) {
        unsigned hardware = std::thread::hardware_concurrency();
        threads = hardware > 0 ? static_cast<int>(hardware) : 1;
    }
    out.reserve(4 + size + size / 8 + 1);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(size >> (8 * i)));
    Emitter emitter(out);
    OptimalParser optimal;
    std::vector<Match> matches;
    size_t start = 0;
    while (start < size) {
        size_t end = size - start > Block ? start + Block : size;
        size_t limit = size - end > Lookahead ? end + Lookahead : size;
        matches.resize(limit - start);
        codec::FindLongestMatches(data, size, start, limit, matches.data(), threads);
        switch (options.parse) {
        case Parse::Greedy:
            start = ParseGreedy(data, start, end, matches.data(), emitter);
            break;
        case Parse::Lazy:
            start = ParseLazy(data, start, end, limit, matches.data(), emitter);
            break;
        case Parse::Optimal:
            start = optimal.Parse(data, start, end, limit, matches.data(), emitter);
            break;
        }
    }
    return out;
}
