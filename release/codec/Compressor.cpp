#include "release/codec/Compressor.h"

#include <limits.h>
#include <stdint.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "release/codec/MatchFinder.h"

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
// The optimal parse's choices are made in pieces of this size, in parallel,
// each looking Lookahead bytes past its end in the same way.
constexpr size_t Piece = size_t(1) << 18;

// Writes items, opening a flag byte before every eighth, into a block sized
// for the worst case (all literals: nine bits a byte).
class Emitter {
public:
    explicit Emitter(unsigned char* at) : at(at) {}

    void Literal(unsigned char c)
    {
        Flag(1);
        *at++ = c;
    }
    void Copy(int distance, int length)
    {
        Flag(0);
        StoreMatch(at, distance, length);
        at += 2;
    }
    unsigned char* End() const { return at; }

private:
    void Flag(unsigned bit)
    {
        if (items == 0) {
            flag = at++;
            *flag = 0;
        }
        *flag = static_cast<unsigned char>(*flag | bit << items);
        items = (items + 1) % MemberGroupItems;
    }

    unsigned char* at;
    unsigned char* flag = nullptr;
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

// Fewest bits from every position of [from, horizon) to horizon, taking any
// length up to the longest match (a match of every shorter length exists at
// the same distance); stores the first item of each cheapest path for the
// positions of [from, to): 0 for a literal, else the match length. Indices
// are those of m.
//
// The candidates for a match at i are the costs at i+3 .. i+longest(i). The
// longest match at i+1 is at least one shorter than at i (the same copy one
// byte on), so as i falls both ends of that range fall too, and a queue of
// the candidates in index order with rising costs gives the cheapest in
// constant time. The queue only ever offers lengths within the range, so the
// items stay valid whatever the matches are.
//
// Among items of equal cost the longest wins (a match over a literal, a
// longer match over a shorter one). The horizon is where this view of the
// data ends, not where the data end: on a run of one byte or a short period
// every length costs the same to the horizon, and taking the shortest first
// would line the whole path up with the horizon, paying an extra item at
// every cut that greedy does not pay. Taking the longest leaves that slack
// at the far end, past the positions whose choices are kept.
void ChooseOptimal(const Match* m, size_t from, size_t to, size_t horizon, uint8_t* choice)
{
    size_t n = horizon - from;
    std::vector<uint32_t> cost(n + 1, 0);
    std::vector<uint32_t> queue(n + 1);
    size_t front = 0;  // largest index, cheapest
    size_t back = 0;  // one past the smallest index
    for (size_t i = n; i-- > 0;) {
        if (i + codec::MinMatch <= n) {
            uint32_t j = static_cast<uint32_t>(i + codec::MinMatch);
            while (back > front && cost[queue[back - 1]] > cost[j])
                --back;
            queue[back++] = j;
        }
        uint32_t best = cost[i + 1] + LiteralBits;
        uint8_t pick = 0;
        size_t longest = m[from + i].length < n - i ? m[from + i].length : n - i;
        if (longest >= codec::MinMatch) {
            while (queue[front] > i + longest)
                ++front;
            uint32_t c = cost[queue[front]] + MatchBits;
            if (c <= best) {
                best = c;
                pick = static_cast<uint8_t>(queue[front] - i);
            }
        }
        cost[i] = best;
        if (from + i < to)
            choice[from + i] = pick;
    }
}

// The choices for the positions [0, n) of m, in pieces at fixed places
// worked on in parallel. Each piece looks Lookahead bytes past its end; the
// parse follows one piece's choices into the next wherever it enters it, so
// the result depends on the data only, not on the threads.
void ChooseOptimalInPieces(const Match* m, size_t n, size_t horizon, uint8_t* choice, int threads)
{
    size_t pieces = (n + Piece - 1) / Piece;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < pieces;) {
            size_t from = k * Piece;
            size_t to = from + Piece < n ? from + Piece : n;
            size_t look = to + Lookahead < horizon ? to + Lookahead : horizon;
            ChooseOptimal(m, from, to, look, choice);
        }
    };
    size_t workers = static_cast<size_t>(threads) < pieces ? static_cast<size_t>(threads) : pieces;
    std::vector<std::thread> pool;
    // Without more threads, this one takes the pieces left.
    try {
        for (size_t t = 1; t < workers; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& t : pool)
        t.join();
}

size_t ParseOptimal(const unsigned char* data, size_t start, size_t end, const Match* m, const uint8_t* choice,
                    Emitter& e)
{
    size_t p = start;
    while (p < end) {
        uint8_t len = choice[p - start];
        if (len == 0) {
            e.Literal(data[p++]);
            continue;
        }
        e.Copy(m[p - start].distance, len);
        p += len;
    }
    return p;
}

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
    out.resize(MemberLengthFieldSize + size + size / MemberGroupItems + 1);
    StoreU32(out.data(), static_cast<uint32_t>(size));
    Emitter emitter(out.data() + MemberLengthFieldSize);
    std::vector<Match> matches;
    std::vector<uint8_t> choice;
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
            choice.resize(end - start);
            ChooseOptimalInPieces(matches.data(), end - start, limit - start, choice.data(), threads);
            start = ParseOptimal(data, start, end, matches.data(), choice.data(), emitter);
            break;
        }
    }
    out.resize(static_cast<size_t>(emitter.End() - out.data()));
    return out;
}
