#include "release/codec/Compressor.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "streams/BufferedStream.h"
#include "streams/DecompressStream.h"
#include "streams/MemoryStream.h"
#include "release/codec/TestData.h"

using testdata::Bytes;

namespace {

struct Sample {
    std::string name;
    Bytes data;
};

std::vector<Sample> RoundTripSamples()
{
    std::vector<Sample> s = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"text", testdata::TextLike(70000, 1)},
        {"random", testdata::Random(20000, 2)},
        {"runs", testdata::Runs(50000, 3)},
        {"period 4096", testdata::Periodic(20000, 4096, 4)},
        {"period 4097", testdata::Periodic(20000, 4097, 5)},
        {"binary", testdata::BinaryLike(40000, 6)},
        {"zeros", Bytes(100000, 0)},
    };
    // Sizes around a group of eight items and around the window.
    for (size_t n : {2, 3, 7, 8, 9, 15, 16, 17, 18, 19, 4095, 4096, 4097, 8191, 8192, 8193})
        s.push_back({"text of " + std::to_string(n), testdata::TextLike(n, static_cast<unsigned>(n))});
    for (size_t n : {7, 8, 9, 4096, 4097})
        s.push_back({"random of " + std::to_string(n), testdata::Random(n, static_cast<unsigned>(n))});
    return s;
}

Bytes Squeeze(const Bytes& data, Parse parse, int threads = 0)
{
    CompressOptions options;
    options.parse = parse;
    options.threads = threads;
    return Compress(data.data(), data.size(), options);
}

// Decodes as Setup does: 64 KiB reads through a 64 KiB buffer. last is the
// final read's result (0 at a clean end).
Bytes Expand(const Bytes& packed, int& last)
{
    DecompressStream s(std::make_unique<BufferedStream>(
        std::make_unique<MemoryStream>(packed.data(), static_cast<int>(packed.size())), 65536));
    Bytes out;
    last = -2;
    if (!s.OpenRead())
        return out;
    std::vector<unsigned char> block(65536);
    while ((last = s.Read(block.data(), 65536)) > 0)
        out.insert(out.end(), block.begin(), block.begin() + last);
    return out;
}

// The compressed stream's items, counted by walking its groups.
struct Items {
    size_t literals = 0;
    size_t matches = 0;
    uint64_t Bits() const { return 9 * literals + 17 * matches; }
};

Items Count(const Bytes& packed)
{
    Items items;
    size_t i = 4;
    while (i < packed.size()) {
        unsigned flags = packed[i++];
        for (int bit = 0; bit < 8 && i < packed.size(); ++bit) {
            if (flags >> bit & 1) {
                ++items.literals;
                i += 1;
            } else {
                ++items.matches;
                i += 2;
            }
        }
    }
    return items;
}

// The reference for the optimal parse: longest matches by trying every
// distance, and the cheapest way to reach each position by any item.
uint64_t ReferenceBits(const Bytes& data)
{
    size_t n = data.size();
    std::vector<uint64_t> reach(n + 1, UINT64_MAX);
    reach[0] = 0;
    for (size_t p = 0; p < n; ++p) {
        reach[p + 1] = std::min(reach[p + 1], reach[p] + 9);
        size_t limit = n - p < 18 ? n - p : 18;
        size_t longest = 0;
        for (size_t d = 1; d <= 4096 && d <= p; ++d) {
            size_t len = 0;
            while (len < limit && data[p + len] == data[p + len - d])
                ++len;
            longest = std::max(longest, len);
        }
        for (size_t len = 3; len <= longest; ++len)
            reach[p + len] = std::min(reach[p + len], reach[p] + 17);
    }
    return reach[n];
}

}  // namespace

TEST(Compressor, EveryParseRoundTripsThroughTheDecoder)
{
    for (const Sample& s : RoundTripSamples()) {
        for (Parse parse : {Parse::Greedy, Parse::Lazy, Parse::Optimal}) {
            Bytes packed = Squeeze(s.data, parse);
            ASSERT_GE(packed.size(), 4u);
            EXPECT_EQ(s.data.size(), packed[0] | packed[1] << 8 | packed[2] << 16 | size_t(packed[3]) << 24) << s.name;
            int last = 0;
            Bytes back = Expand(packed, last);
            EXPECT_TRUE(back == s.data) << s.name << ", parse " << static_cast<int>(parse);
            EXPECT_EQ(0, last) << s.name << ", parse " << static_cast<int>(parse);
        }
    }
}

TEST(Compressor, SmallCasesHaveTheirExactForm)
{
    struct Case {
        const char* name;
        std::string input;
        Bytes expected;
    };
    const Case cases[] = {
        {"empty", "", {0, 0, 0, 0}},
        {"one literal", "x", {1, 0, 0, 0, 0x01, 'x'}},
        {"a run", "aaaa", {4, 0, 0, 0, 0x01, 'a', 0x00, 0x00}},
        {"longest match", std::string(19, 'a'), {19, 0, 0, 0, 0x01, 'a', 0x00, 0xF0}},
        {"nine literals", "abcdefghi", {9, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01, 'i'}},
    };
    for (const Case& c : cases) {
        Bytes data(c.input.begin(), c.input.end());
        EXPECT_EQ(c.expected, Squeeze(data, Parse::Optimal)) << c.name;
    }
}

TEST(Compressor, OptimalParseIsTheCheapest)
{
    const Sample samples[] = {
        {"text", testdata::TextLike(24000, 11)},
        {"binary", testdata::BinaryLike(24000, 12)},
        {"runs", testdata::Runs(12000, 13)},
        {"random", testdata::Random(8000, 14)},
        {"period 4096", testdata::Periodic(12000, 4096, 15)},
    };
    for (const Sample& s : samples) {
        Bytes optimal = Squeeze(s.data, Parse::Optimal);
        Bytes greedy = Squeeze(s.data, Parse::Greedy);
        Bytes lazy = Squeeze(s.data, Parse::Lazy);
        uint64_t reference = ReferenceBits(s.data);
        // The reference parse's size in bytes: flag bits make up a byte
        // every eight items.
        EXPECT_EQ(reference, Count(optimal).Bits()) << s.name;
        EXPECT_LE(static_cast<double>(optimal.size()), (4 + reference / 8.0 + 1) * 1.001) << s.name;
        EXPECT_LE(optimal.size(), greedy.size()) << s.name;
        EXPECT_LE(optimal.size(), lazy.size()) << s.name;
        EXPECT_LE(Count(optimal).Bits(), Count(greedy).Bits()) << s.name;
    }
}

// The fewest bits for n equal bytes: a literal, then matches of distance 1
// of up to 18 bytes; a last byte left over is cheaper as a literal, two as
// one more match (the one before it shortened).
uint64_t RunBits(size_t n)
{
    if (n < 4)
        return 9 * n;
    size_t rest = n - 1;
    uint64_t bits = 9 + 17 * (rest / 18);
    size_t left = rest % 18;
    return bits + (left == 0 ? 0 : left == 1 ? 9 : 17);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The optimal parse is made in pieces of 256 KiB and blocks of 4 MiB, each
// looking 4 KiB past its end; long runs and short periods across those cuts
// are where a parse that sees only part of the data pays for it.
TEST(Compressor, OptimalParseNeverWritesMoreThanGreedy)
{
    constexpr size_t Piece = size_t(1) << 18;
    constexpr size_t Block = size_t(1) << 22;
    std::vector<Sample> samples;
    for (size_t n : {size_t(300000), Piece + 1, Piece + 4096, 2 * Piece + 7, Block + 4096 + 5, 2 * Block + Piece + 3})
        samples.push_back({"run of " + std::to_string(n), Bytes(n, 0x5A)});
    for (size_t period : {2, 3, 7, 18})
        samples.push_back({"period " + std::to_string(period), testdata::Periodic(3 * Piece + 11, period, 31)});
    samples.push_back({"text, run across the first cut, binary, period 5 across the next",
                       Concat({testdata::TextLike(200000, 32), Bytes(150000, 0), testdata::BinaryLike(150000, 33),
                               testdata::Periodic(200000, 5, 34), testdata::Random(5000, 35)})});
    samples.push_back({"text to a block's end, then a run across it",
                       Concat({testdata::TextLike(Block - 70000, 36), Bytes(300000, 0xFF), testdata::TextLike(9000, 37)})});
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        Bytes optimal = Squeeze(s.data, Parse::Optimal);
        Bytes greedy = Squeeze(s.data, Parse::Greedy);
        EXPECT_LE(optimal.size(), greedy.size());
        EXPECT_LE(Count(optimal).Bits(), Count(greedy).Bits());
        if (s.name.compare(0, 4, "run ") == 0) {
            EXPECT_EQ(RunBits(s.data.size()), Count(optimal).Bits());
        }
        int last = 0;
        EXPECT_TRUE(Expand(optimal, last) == s.data);
        EXPECT_EQ(0, last);
    }
}

TEST(Compressor, OutputDoesNotDependOnTheThreadCount)
{
    // Longer than one parse block, so that the cut between blocks is covered.
    Bytes data = testdata::TextLike(3000000, 21);
    Bytes binary = testdata::BinaryLike(2000000, 22);
    data.insert(data.end(), binary.begin(), binary.end());
    for (Parse parse : {Parse::Optimal, Parse::Greedy}) {
        Bytes one = Squeeze(data, parse, 1);
        for (int threads : {2, 7, 0})
            EXPECT_TRUE(one == Squeeze(data, parse, threads)) << threads << " threads, parse " << static_cast<int>(parse);
        int last = 0;
        EXPECT_TRUE(Expand(one, last) == data);
        EXPECT_EQ(0, last);
    }
}

TEST(Compressor, InputsBeyondAStreamPositionGiveNothing)
{
    unsigned char byte = 0;
    // The size alone decides; no byte is read.
    EXPECT_TRUE(Compress(&byte, static_cast<size_t>(INT_MAX) + 1).empty());
}
