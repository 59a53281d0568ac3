/*
 * Checks the CRC-32C functions from two sides: against published check values on both entry
 * points, and against each other on generated data that has no published value. Further tests
 * require that a running value can be carried across pieces, that one changed bit shows, and that
 * the text form accepts a single spelling. The inputs come from deterministic generators, so a
 * failure repeats with the same bytes. Without SSE4.2 UpdateChecksum takes the table path as well,
 * and the comparison of the two paths then proves nothing about the hardware one.
 */
#include "core/Checksum.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<unsigned char> Pattern(size_t count, uint32_t seed)
{
    std::vector<unsigned char> bytes(count);
    // Xorshift maps a zero state to zero, which would make every byte 0; the + 1 keeps seed 0 away
    // from that.
    uint32_t x = seed * 2654435761u + 1;
    for (unsigned char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

struct Vector {
    const char* what;
    std::vector<unsigned char> bytes;
    uint32_t checksum;
};

std::vector<unsigned char> Bytes(const char* text)
{
    return std::vector<unsigned char>(text, text + strlen(text));
}

// Wraps nothing for the two uses below: Counting(31, -1) runs from 31 down to exactly 0 in its 32
// steps.
std::vector<unsigned char> Counting(int from, int step)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 32; ++i)
        bytes.push_back(static_cast<unsigned char>(from + step * i));
    return bytes;
}

// The check value of the CRC catalogue and the four vectors of RFC 3720,
// B.4.
const std::vector<Vector> knownVectors = {
    {"nothing", {}, 0x00000000u},
    {"123456789", Bytes("123456789"), 0xE3069283u},
    {"32 zeros", std::vector<unsigned char>(32, 0x00), 0x8A9136AAu},
    {"32 bytes 0xFF", std::vector<unsigned char>(32, 0xFF), 0x62A8AB43u},
    {"0 to 31", Counting(0, 1), 0x46DD794Eu},
    {"31 down to 0", Counting(31, -1), 0x113FDB5Cu},
};

TEST(Checksum, KnownVectorsOnBothPaths)
{
    // The entry without bytes may pass a null data(), so a count of 0 has to work without reading.
    for (const Vector& v : knownVectors) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(UpdateChecksum(ChecksumStart, v.bytes.data(), v.bytes.size()), v.checksum);
        EXPECT_EQ(UpdateChecksumPortable(ChecksumStart, v.bytes.data(), v.bytes.size()), v.checksum);
    }
}

// Lengths around the hardware path's stream sizes (3 x 256 and 3 x 8192
// bytes) and odd offsets, so that every join and tail is crossed.
TEST(Checksum, HardwareAndTablePathsAgreeAtEveryBoundary)
{
    // 74560 bytes: the longest length, 74509, at the largest offset, 5, ends at 74514.
    std::vector<unsigned char> data = Pattern(3 * 3 * 8192 + 3 * 256 + 64, 7);
    // 775 and 776 leave 7 and 8 bytes after one short round of 768; the last length is three long
    // rounds of 24576, one short round and a tail of 13.
    const size_t lengths[] = {0, 1, 7, 8, 9, 767, 768, 769, 775, 776, 24575, 24576, 24577, 24576 + 768 + 15,
                              3 * 24576 + 3 * 256 + 13};
    for (size_t offset : {size_t(0), size_t(1), size_t(5)}) {
        for (size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            ASSERT_LE(offset + length, data.size());
            // A start value other than ChecksumStart also checks that both paths take in an
            // earlier checksum alike.
            EXPECT_EQ(UpdateChecksum(0x12345678u, data.data() + offset, length),
                      UpdateChecksumPortable(0x12345678u, data.data() + offset, length));
        }
    }
}

TEST(Checksum, PiecesOfAnySizeSumToTheWhole)
{
    std::vector<unsigned char> data = Pattern(100000, 3);
    uint32_t whole = UpdateChecksum(ChecksumStart, data.data(), data.size());
    for (size_t piece : {size_t(1), size_t(3), size_t(255), size_t(4096), size_t(30001), size_t(65536)}) {
        SCOPED_TRACE(piece);
        uint32_t running = ChecksumStart;
        // The last piece is cut to what remains: pieces of 30001 start at 0, 30001, 60002 and
        // 90003, and the last has 9997 bytes.
        for (size_t done = 0; done < data.size(); done += piece)
            running = UpdateChecksum(running, data.data() + done, std::min(piece, data.size() - done));
        EXPECT_EQ(running, whole);
    }
}

TEST(Checksum, OneFlippedBitChangesIt)
{
    std::vector<unsigned char> data = Pattern(70000, 11);
    uint32_t good = UpdateChecksum(ChecksumStart, data.data(), data.size());
    // First, middle and last byte. A CRC detects any single-bit error, so the inequality is
    // certain and not merely likely.
    for (size_t at : {size_t(0), size_t(35000), size_t(69999)}) {
        std::vector<unsigned char> bad = data;
        bad[at] ^= 0x10;
        EXPECT_NE(UpdateChecksum(ChecksumStart, bad.data(), bad.size()), good) << at;
    }
}

TEST(Checksum, TextFormRoundTrips)
{
    const uint32_t values[] = {0u, 0xE3069283u, 0x0000000Fu, 0xFFFFFFFFu, 0x80000000u};
    const char* texts[] = {"00000000", "e3069283", "0000000f", "ffffffff", "80000000"};
    for (int i = 0; i < 5; ++i) {
        char text[ChecksumTextLength + 1];
        FormatChecksum(values[i], text);
        EXPECT_STREQ(text, texts[i]);
        // 1 is none of the expected values, so a parse that returned true without storing a result
        // would fail.
        uint32_t back = 1;
        EXPECT_TRUE(ParseChecksum(texts[i], back));
        EXPECT_EQ(back, values[i]);
    }
}

TEST(Checksum, OnlyEightLowercaseHexDigitsParse)
{
    // "0x306928" and "-3069283" have the right length but use a prefix or sign that strtoul would
    // accept. The last literal is split because \x would otherwise take the following digits into
    // the escape.
    const char* malformed[] = {"", "e306928", "e30692830", "E3069283", "e306928g", " e3069283", "e3069283 ",
                               "0x306928", "-3069283", "e306\x01" "283"};
    for (const char* text : malformed) {
        uint32_t value = 0xA5A5A5A5u;
        EXPECT_FALSE(ParseChecksum(text, value)) << text;
        EXPECT_EQ(value, 0xA5A5A5A5u) << text;
    }
}

}  // namespace
