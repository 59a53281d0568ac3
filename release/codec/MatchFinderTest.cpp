/*
 * Checks FindLongestMatches against a brute-force search over generated inputs, then checks that
 * splitting the work changes nothing. The first test compares lengths with LongestByTrial and
 * reads the bytes at the reported distance, so it accepts whichever distance holds a copy of the
 * longest length. The second test takes a run on one thread as its reference for several threads
 * and for a range that starts inside the data.
 */
#include "release/codec/MatchFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "release/codec/TestData.h"

using codec::Match;
using testdata::Bytes;

namespace {

// Tries every distance: the definition of the longest match.
int LongestByTrial(const Bytes& data, size_t p)
{
    size_t limit = data.size() - p < codec::MaxMatch ? data.size() - p : codec::MaxMatch;
    size_t best = 0;
    // The bound d <= p keeps p - d inside the data; at p = 0 no distance is tried and the result
    // is 0.
    for (size_t d = 1; d <= codec::Window && d <= p; ++d) {
        size_t len = 0;
        // The source may run into the bytes being matched. In "ababa" at p = 2, distance 2
        // compares a, b, a and gives 3, although only two bytes lie before p.
        while (len < limit && data[p + len] == data[p + len - d])
            ++len;
        if (len > best)
            best = len;
    }
    return best >= codec::MinMatch ? static_cast<int>(best) : 0;
}

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> Samples()
{
    return {
        {"text", testdata::TextLike(30000, 1)},
        {"random", testdata::Random(12000, 2)},
        {"runs", testdata::Runs(12000, 3)},
        {"period 4096", testdata::Periodic(14000, 4096, 4)},
        {"period 4097", testdata::Periodic(14000, 4097, 5)},
        {"binary", testdata::BinaryLike(30000, 6)},
        {"tiny", {'a', 'b', 'a', 'b', 'a'}},
    };
}

}  // namespace

TEST(MatchFinder, FindsTheLongestMatchAtEveryPosition)
{
    for (const Sample& s : Samples()) {
        std::vector<Match> found(s.data.size());
        codec::FindLongestMatches(s.data.data(), s.data.size(), 0, s.data.size(), found.data(), 1);
        int longer = 0;
        for (size_t p = 0; p < s.data.size(); ++p) {
            const Match& m = found[p];
            ASSERT_EQ(LongestByTrial(s.data, p), m.length) << s.name << " at " << p;
            if (m.length == 0)
                continue;
            // The distance given really holds a copy of that length.
            ASSERT_GE(m.distance, 1) << s.name << " at " << p;
            ASSERT_LE(static_cast<size_t>(m.distance), p < codec::Window ? p : codec::Window) << s.name << " at " << p;
            for (int i = 0; i < m.length; ++i)
                ASSERT_EQ(s.data[p + i - m.distance], s.data[p + i]) << s.name << " at " << p;
            longer += m.length == codec::MaxMatch;
        }
        // Position 5000 is past the first block, so its bytes repeat those at 904, exactly 4096
        // back.
        if (std::string(s.name) == "period 4096") {
            EXPECT_EQ(4096, found[5000].distance) << "only the far end of the window repeats";
        }
        // Only matches of full length are counted, because short chance matches inside the random
        // block are still legitimate.
        if (std::string(s.name) == "period 4097") {
            EXPECT_EQ(0, longer) << "the repeat lies one byte beyond the window";
        }
    }
}

TEST(MatchFinder, SegmentsGiveTheResultOfOneSearch)
{
    // The text ends at 300000, so the middle range below, 250000 to 350000, spans the change from
    // text to runs.
    Bytes data = testdata::TextLike(300000, 7);
    Bytes runs = testdata::Runs(200000, 8);
    data.insert(data.end(), runs.begin(), runs.end());
    std::vector<Match> one(data.size());
    codec::FindLongestMatches(data.data(), data.size(), 0, data.size(), one.data(), 1);
    for (int threads : {2, 5, 16}) {
        std::vector<Match> split(data.size());
        codec::FindLongestMatches(data.data(), data.size(), 0, data.size(), split.data(), threads);
        for (size_t p = 0; p < data.size(); ++p) {
            ASSERT_EQ(one[p].length, split[p].length) << threads << " threads, at " << p;
            ASSERT_EQ(one[p].distance, split[p].distance) << threads << " threads, at " << p;
        }
    }
    // A range in the middle sees the window before it.
    std::vector<Match> middle(100000);
    codec::FindLongestMatches(data.data(), data.size(), 250000, 350000, middle.data(), 3);
    for (size_t i = 0; i < middle.size(); ++i)
        ASSERT_EQ(one[250000 + i].length, middle[i].length) << "at " << 250000 + i;
}
