#include "release/codec/MatchFinder.h"

#include <system_error>
#include <thread>
#include <vector>

namespace codec {

namespace {

constexpr int HashBits = 16;
// Segments below this size cost more in priming than they gain.
constexpr size_t MinSegment = 32768;

// Binary search trees of the positions in the window, one tree for each hash
// of the first three bytes, ordered by the MaxMatch bytes that follow each
// position; the newest position is the root. A search for the current
// position walks down to its place, and since the longest common prefix with
// it is found at its neighbours in that order, the walk sees the longest
// match; the walk also re-links the visited nodes below the new root.
//
// A node is always newer than the nodes below it, so the positions that fell
// out of the window hang below the live ones and are cut off where the walk
// meets them. Of two positions whose bytes agree for MaxMatch bytes only the
// newer is kept. The live part of a tree therefore depends only on the
// window's bytes, not on anything before them, which is what lets segments
// be searched apart.
class BinaryTree {
public:
    BinaryTree(const unsigned char* data, size_t size)
        : data(data), size(size), heads(size_t(1) << HashBits, 0), sons(2 * Cycle, 0)
    {
    }

    // Adds position p, which follows the previously added one, and returns
    // its longest match.
    Match Add(uint32_t p)
    {
        Match best = {0, 0};
        uint32_t slot = cyclic;
        cyclic = cyclic + 1 == Cycle ? 0 : cyclic + 1;
        size_t left = size - p;
        uint32_t limit = left < MaxMatch ? static_cast<uint32_t>(left) : MaxMatch;
        if (limit < MinMatch)
            return best;
        const unsigned char* cur = data + p;
        uint32_t& head = heads[Hash(cur)];
        uint32_t next = head;
        head = p + 1;
        uint32_t* below = &sons[2 * slot];  // where the next smaller node goes
        uint32_t* above = &sons[2 * slot + 1];  // where the next larger node goes
        uint32_t lenBelow = 0;
        uint32_t lenAbove = 0;
        uint32_t bestLen = MinMatch - 1;
        for (;;) {
            uint32_t delta = p + 1 - next;
            if (next == 0 || delta > Window) {
                *below = 0;
                *above = 0;
                return best;
            }
            uint32_t* pair = &sons[2 * (slot >= delta ? slot - delta : slot + Cycle - delta)];
            const unsigned char* cand = cur - delta;
            // Everything between the two bounds agrees on this many bytes.
            uint32_t len = lenBelow < lenAbove ? lenBelow : lenAbove;
            if (cand[len] == cur[len]) {
                while (++len != limit && cand[len] == cur[len]) {
                }
                if (len > bestLen) {
                    bestLen = len;
                    best.distance = static_cast<uint16_t>(delta);
                    best.length = static_cast<uint8_t>(len);
                }
                if (len == limit) {
                    // The same bytes as far as they count: the new position
                    // takes the old one's place.
                    *below = pair[0];
                    *above = pair[1];
                    return best;
                }
            }
            if (cand[len] < cur[len]) {
                *below = next;
                below = pair + 1;
                next = *below;
                lenBelow = len;
            } else {
                *above = next;
                above = pair;
                next = *above;
                lenAbove = len;
            }
        }
    }

private:
    // One more slot than the window, so that a slot is reused only after its
    // position has left the window.
    static constexpr uint32_t Cycle = Window + 1;

    static uint32_t Hash(const unsigned char* p)
    {
        uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        return (v * 2654435761u) >> (32 - HashBits);
    }

    const unsigned char* data;
    size_t size;
    // Position + 1 of each tree's root; 0 for an empty tree.
    std::vector<uint32_t> heads;
    // Two links (smaller, larger) for each slot, position + 1 or 0.
    std::vector<uint32_t> sons;
    uint32_t cyclic = 0;
};

void SearchSegment(const unsigned char* data, size_t size, size_t from, size_t begin, size_t end, Match* out)
{
    BinaryTree tree(data, size);
    // The window before the segment primes the trees.
    size_t p = begin > static_cast<size_t>(Window) ? begin - Window : 0;
    for (; p < begin; ++p)
        tree.Add(static_cast<uint32_t>(p));
    for (; p < end; ++p)
        out[p - from] = tree.Add(static_cast<uint32_t>(p));
}

}  // namespace

void FindLongestMatches(const unsigned char* data, size_t size, size_t from, size_t to, Match* out, int threads)
{
    if (to <= from)
        return;
    size_t n = to - from;
    size_t count = (n + MinSegment - 1) / MinSegment;
    if (threads < 1)
        threads = 1;
    if (count > static_cast<size_t>(threads))
        count = static_cast<size_t>(threads);
    if (count == 1) {
        SearchSegment(data, size, from, from, to, out);
        return;
    }
    std::vector<std::thread> workers;
    for (size_t i = 0; i < count; ++i) {
        size_t begin = from + n * i / count;
        size_t end = from + n * (i + 1) / count;
        // Without another thread the segment is searched here.
        try {
            workers.emplace_back(SearchSegment, data, size, from, begin, end, out);
        } catch (const std::system_error&) {
            SearchSegment(data, size, from, begin, end, out);
        }
    }
    for (std::thread& t : workers)
        t.join();
}

}  // namespace codec
