/*
 * Tests the decompressing stream on members held in memory. A small packer writes items in the
 * compressed format and keeps the plain bytes they stand for, so a test can compare what the
 * stream returns with what went in; a seeded generator builds longer members with it. The tests
 * cover single items, call sizes, seeking, damage and misuse. The last one decodes random and
 * damaged input in two call sizes and expects the same bytes and the same end from both.
 */
#include "streams/DecompressStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "streams/BufferedStream.h"
#include "streams/MemoryStream.h"

namespace {

// Writes compressed bytes item by item and keeps the bytes they decode to,
// so that tests state their data as items.
class Packer {
public:
    Packer& Literal(char c)
    {
        Flag(1);
        bytes.push_back(static_cast<unsigned char>(c));
        plain += c;
        return *this;
    }
    Packer& Literals(const std::string& s)
    {
        for (char c : s)
            Literal(c);
        return *this;
    }
    // Reaching before the start is allowed here, for the damage cases; such
    // a match adds nothing to the expected bytes.
    Packer& Match(int distance, int length)
    {
        // A clear bit marks a two-byte match: distance - 1 in 12 bits, its upper four in the low
        // nibble of the second byte, and length - 3 in the high nibble. Match(9, 4) gives 0x08
        // 0x10. Only distances from 1 to 4096 and lengths from 3 to 18 fit.
        Flag(0);
        int d = distance - 1;
        bytes.push_back(static_cast<unsigned char>(d & 0xFF));
        bytes.push_back(static_cast<unsigned char>((d >> 8) | (length - 3) << 4));
        // Byte by byte, as a match longer than its distance copies bytes it has just added: "ab"
        // with Match(2, 18) goes on as abab.
        if (distance <= static_cast<int>(plain.size()))
            for (int i = 0; i < length; ++i)
                plain += plain[plain.size() - distance];
        return *this;
    }
    // Adds a byte without a flag bit or an expected byte, for hand-made items, cut items and
    // left-over input.
    Packer& Raw(unsigned char b)
    {
        bytes.push_back(b);
        return *this;
    }
    // The member: the length field (the decoded length unless given), then
    // the groups.
    std::vector<unsigned char> Member(int64_t length = -1) const
    {
        // A length given by the caller may differ from the real one, which is how damage cases
        // claim too much or too little.
        uint32_t n = length < 0 ? static_cast<uint32_t>(plain.size()) : static_cast<uint32_t>(length);
        std::vector<unsigned char> m;
        for (int i = 0; i < 4; ++i)
            m.push_back(static_cast<unsigned char>(n >> (8 * i)));
        for (unsigned char b : bytes)
            m.push_back(b);
        return m;
    }

    std::string plain;

private:
    void Flag(int bit)
    {
        // Every eighth item starts a group. Its flag byte goes in before the items and is filled
        // as they arrive, lowest bit first: two literals and a match leave 0x03.
        if (items % 8 == 0) {
            flagAt = bytes.size();
            bytes.push_back(0);
        }
        bytes[flagAt] |= static_cast<unsigned char>(bit << (items % 8));
        ++items;
    }

    std::vector<unsigned char> bytes;
    // An index and not a pointer, since growing the vector may move its bytes.
    size_t flagAt = 0;
    int items = 0;
};

// Items of every kind, at every distance class the decoder treats apart,
// until the data reach size bytes.
Packer Mixed(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    Packer p;
    while (static_cast<int>(p.plain.size()) < size) {
        int have = static_cast<int>(p.plain.size());
        // Kinds 0 to 2 give a literal run, 3 to 5 a match at most 20 back, 6 to 9 one anywhere in
        // the last 4096 bytes. The first item must be a literal, as there is nothing to copy yet.
        int kind = static_cast<int>(rng() % 10);
        if (have == 0 || kind < 3) {
            int run = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < run && static_cast<int>(p.plain.size()) < size; ++i)
                p.Literal(static_cast<char>('a' + rng() % 26));
            continue;
        }
        int limit = have < 4096 ? have : 4096;
        // Distances up to 20 reach each way the decoder copies near matches: 1, 2 to 7, 8, 9 to
        // 15, and 16 or more.
        int distance = kind < 6 ? 1 + static_cast<int>(rng() % (limit < 20 ? limit : 20))
                                : 1 + static_cast<int>(rng() % limit);
        int length = 3 + static_cast<int>(rng() % 16);
        // A match cannot be shorter than 3, so a last byte or two become literals and the data end
        // at exactly size.
        if (size - have < 3) {
            p.Literal('.');
            continue;
        }
        p.Match(distance, length < size - have ? length : size - have);
    }
    return p;
}

std::string ReadAll(Stream& s, int chunk, int* last = nullptr)
{
    std::string out;
    std::vector<char> buf(static_cast<size_t>(chunk));
    int got;
    // Stops at the first result that is not positive; last then tells the end of the data, 0, from
    // damage, -1.
    while ((got = s.Read(buf.data(), chunk)) > 0)
        out.append(buf.data(), static_cast<size_t>(got));
    if (last != nullptr)
        *last = got;
    return out;
}

}  // namespace

TEST(DecompressStream, EmptyMemberOpensAtItsEnd)
{
    std::vector<unsigned char> m = Packer().Member();
    DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
    ASSERT_TRUE(s.OpenRead());
    EXPECT_EQ(0, s.Length());
    EXPECT_TRUE(s.AtEnd());
    char c;
    EXPECT_EQ(0, s.Read(&c, 1));
    EXPECT_TRUE(s.Seek(0));
}

TEST(DecompressStream, DecodesEachKindOfItem)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> member;
        std::string expected;
    };
    // Neighbouring letters differ over a cycle of 23, so a copy that starts a byte off gives other
    // text.
    std::string back(4096, 0);
    for (int i = 0; i < 4096; ++i)
        back[i] = static_cast<char>('A' + i % 23);
    // Members written out by hand pin the byte format without the packer's help. Length nibble 0xF
    // means 15 + 3 = 18 copies, 19 bytes with the literal. In the 4,096 case the literals fill 512
    // whole groups, so the raw 0x00 is the next flag byte, and 0xFF 0x0F is distance 0xFFF + 1,
    // length 3.
    const Case cases[] = {
        {"flag 0xFF and eight literals", {8, 0, 0, 0, 0xFF, '1', '2', '3', '4', '5', '6', '7', '8'}, "12345678"},
        {"one literal, then the input ends", {1, 0, 0, 0, 0x01, 'x'}, "x"},
        {"literal and a distance-1 match", {4, 0, 0, 0, 0x01, 'a', 0x00, 0x00}, "aaaa"},
        {"longest length nibble", {19, 0, 0, 0, 0x01, 'a', 0x00, 0xF0}, std::string(19, 'a')},
        {"lo 0xFF, hi 0x0F reaches back 4,096", Packer().Literals(back).Raw(0x00).Raw(0xFF).Raw(0x0F).Member(4099),
         back + back.substr(0, 3)},
        {"overlapping distance 2", Packer().Literals("ab").Match(2, 18).Member(), "abababababababababab"},
        {"second group", Packer().Literals("abcdefgh").Literal('i').Match(9, 4).Member(), "abcdefghiabcd"},
    };
    for (const Case& c : cases) {
        DecompressStream s(std::make_unique<MemoryStream>(c.member.data(), static_cast<int>(c.member.size())));
        ASSERT_TRUE(s.OpenRead()) << c.name;
        EXPECT_EQ(static_cast<int>(c.expected.size()), s.Length()) << c.name;
        int last = 1;
        EXPECT_EQ(c.expected, ReadAll(s, 10000, &last)) << c.name;
        EXPECT_EQ(0, last) << c.name;
        EXPECT_TRUE(s.AtEnd()) << c.name;
    }
}

TEST(DecompressStream, ReadsInAnyCallSizeGiveTheSameBytes)
{
    Packer p = Mixed(10000, 1);
    std::vector<unsigned char> m = p.Member();
    ASSERT_EQ(10000u, p.plain.size());
    // Calls of 1 and 7 bytes are too small for the whole-group loop; 4096 splits the data into
    // 4096, 4096 and 1808; 10000 takes them in one call and 65536 asks for more than there is.
    for (int chunk : {1, 7, 4096, 10000, 65536}) {
        DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
        ASSERT_TRUE(s.OpenRead());
        EXPECT_EQ(p.plain, ReadAll(s, chunk)) << "calls of " << chunk;
        EXPECT_EQ(static_cast<int>(p.plain.size()), s.Tell());
    }
}

TEST(DecompressStream, CallEndingInsideAMatchIsContinued)
{
    Packer p = Packer().Literals("xyz").Match(3, 18).Literal('!');
    std::vector<unsigned char> m = p.Member();
    DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
    ASSERT_TRUE(s.OpenRead());
    char buf[32];
    // Three literals and 7 of the match's 18 bytes; the next call gives the other 11 and the
    // closing literal, 12 in all.
    ASSERT_EQ(10, s.Read(buf, 10));
    ASSERT_EQ(12, s.Read(buf + 10, 32));
    EXPECT_EQ(p.plain, std::string(buf, 22));
}

TEST(DecompressStream, LargeMembersThroughABufferMatchTheirItems)
{
    // Long enough for the fast loop, window reuse across calls and input
    // blocks cut inside groups.
    Packer p = Mixed(300000, 2);
    std::vector<unsigned char> m = p.Member();
    DecompressStream s(
        std::make_unique<BufferedStream>(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())), 65536));
    ASSERT_TRUE(s.OpenRead());
    int last = 1;
    EXPECT_TRUE(ReadAll(s, 65536, &last) == p.plain);
    EXPECT_EQ(0, last);
    ASSERT_TRUE(s.Seek(0));
    EXPECT_TRUE(ReadAll(s, 1000) == p.plain);
}

TEST(DecompressStream, SeeksDecodeForwardAndRestartBackward)
{
    Packer p = Mixed(20000, 3);
    std::vector<unsigned char> m = p.Member();
    DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
    ASSERT_TRUE(s.OpenRead());
    char buf[100];
    ASSERT_EQ(100, s.Read(buf, 100));
    struct Step {
        const char* name;
        bool (*seek)(DecompressStream&);
        int expected;
    };
    // The steps depend on their order, as each starts 100 bytes after the previous target: 12345 +
    // 100 - 445 = 12000, which lies behind and so decodes again from the start. The last one
    // already stands at 20000.
    const Step steps[] = {
        {"Seek(0) restarts", [](DecompressStream& d) { return d.Seek(0); }, 0},
        {"Seek forward", [](DecompressStream& d) { return d.Seek(12345); }, 12345},
        {"SeekRelative back", [](DecompressStream& d) { return d.SeekRelative(-445); }, 12000},
        {"SeekFromEnd", [](DecompressStream& d) { return d.SeekFromEnd(100); }, 19900},
        {"Seek to the end", [](DecompressStream& d) { return d.Seek(20000); }, 20000},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.seek(s)) << step.name;
        EXPECT_EQ(step.expected, s.Tell()) << step.name;
        int got = s.Read(buf, 100);
        int want = 20000 - step.expected < 100 ? 20000 - step.expected : 100;
        ASSERT_EQ(want, got) << step.name;
        EXPECT_EQ(p.plain.substr(static_cast<size_t>(step.expected), static_cast<size_t>(want)), std::string(buf, want))
            << step.name;
    }
    EXPECT_FALSE(s.Seek(-1));
    EXPECT_FALSE(s.Seek(20001));
}

TEST(DecompressStream, DamagedDataGiveTheGoodBytesThenMinusOne)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> member;
        std::string good;
    };
    Packer longer = Packer().Literals("abcdefgh");
    Packer cutInMatch = Packer().Literals("abc");
    cutInMatch.Raw(0x00);  // the flag's next bit is a match: only its lo byte
    // Claims one byte more than the three literals, so the decoder must go on into the cut match.
    std::vector<unsigned char> midMatch = cutInMatch.Member(4);
    Packer bigLength = Mixed(50000, 4);
    std::vector<unsigned char> truncatedBig = bigLength.Member();
    truncatedBig.resize(truncatedBig.size() / 2);
    // A match past the length first gives the bytes that fit, here the literal and 4 of 10 copies,
    // and only then counts as damage. With length 0 the first read finds left-over input and has
    // no bytes to give, so it returns -1 at once.
    const Case cases[] = {
        {"match before the start", Packer().Literals("ab").Match(3, 3).Literal('z').Member(6), "ab"},
        {"first item a match", Packer().Match(1, 3).Member(3), ""},
        {"input ends before the length", longer.Member(12), "abcdefgh"},
        {"input ends inside a match item", midMatch, "abc"},
        {"a match runs past the length", Packer().Literal('a').Match(1, 10).Member(5), "aaaaa"},
        {"bytes after the length", Packer().Literals("abc").Raw(0x55).Member(3), "abc"},
        {"length 0 and trailing bytes", Packer().Literal('q').Member(0), ""},
    };
    for (const Case& c : cases) {
        // A large call can meet the damage together with the good bytes, a small one after them;
        // either way the bytes must come first.
        for (int chunk : {1, 4, 65536}) {
            DecompressStream s(std::make_unique<MemoryStream>(c.member.data(), static_cast<int>(c.member.size())));
            ASSERT_TRUE(s.OpenRead()) << c.name;
            int last = 0;
            EXPECT_EQ(c.good, ReadAll(s, chunk, &last)) << c.name << ", calls of " << chunk;
            EXPECT_EQ(-1, last) << c.name << ", calls of " << chunk;
            char buf[8];
            EXPECT_EQ(-1, s.Read(buf, 8)) << c.name << ": damage is kept";
            EXPECT_FALSE(s.AtEnd()) << c.name;
        }
    }
    // The good half of a long truncated member comes out first.
    DecompressStream s(std::make_unique<MemoryStream>(truncatedBig.data(), static_cast<int>(truncatedBig.size())));
    ASSERT_TRUE(s.OpenRead());
    int last = 0;
    std::string got = ReadAll(s, 65536, &last);
    EXPECT_EQ(-1, last);
    // Keeps an early stop from passing as a good prefix, since the next check would accept an
    // empty string.
    EXPECT_GT(got.size(), 10000u);
    EXPECT_TRUE(bigLength.plain.compare(0, got.size(), got) == 0);
}

TEST(DecompressStream, SeeksOverDamagedDataFail)
{
    Packer p = Mixed(20000, 5);
    std::vector<unsigned char> m = p.Member();
    m.resize(m.size() / 2);
    DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
    ASSERT_TRUE(s.OpenRead());
    EXPECT_FALSE(s.Seek(20001)) << "past the length";
    EXPECT_EQ(0, s.Tell());
    EXPECT_FALSE(s.Seek(19000)) << "past the truncation";
    // The target is ahead of where decoding stopped, so nothing restarts and the damage stays.
    EXPECT_FALSE(s.Seek(19500)) << "still damaged";
    // Going back restarts and the good bytes are there again.
    ASSERT_TRUE(s.Seek(100));
    char buf[10];
    ASSERT_EQ(10, s.Read(buf, 10));
    EXPECT_EQ(p.plain.substr(100, 10), std::string(buf, 10));

    // The three bytes decode, but two more follow the length, so the seek gets to 3 and still
    // fails.
    std::vector<unsigned char> trailing = Packer().Literals("abc").Raw(0x01).Raw('d').Member(3);
    DecompressStream t(std::make_unique<MemoryStream>(trailing.data(), static_cast<int>(trailing.size())));
    ASSERT_TRUE(t.OpenRead());
    EXPECT_FALSE(t.Seek(3)) << "the end of data with bytes left over";
}

TEST(DecompressStream, WrongStateFailsCleanly)
{
    Packer p = Packer().Literals("hello");
    std::vector<unsigned char> m = p.Member();
    DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
    char buf[8];
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(0, s.Read(buf, 8));
    EXPECT_EQ(-1, s.Length());
    EXPECT_EQ(-1, s.Tell());
    EXPECT_FALSE(s.Seek(0));
    EXPECT_TRUE(s.Exists());
    EXPECT_FALSE(s.OpenWrite());
    EXPECT_FALSE(s.OpenReadWrite());
    ASSERT_TRUE(s.OpenRead());
    // The refused call leaves the open decoder alone, so the reads below start at the first byte.
    EXPECT_FALSE(s.OpenRead()) << "already open";
    EXPECT_EQ(0, s.Write("x", 1));
    EXPECT_FALSE(s.SetLength(0));
    EXPECT_EQ(0, s.Read(buf, 0));
    EXPECT_EQ(0, s.Read(buf, -5));
    EXPECT_EQ(3, s.Read(buf, 3));
    EXPECT_TRUE(s.Close());
    EXPECT_TRUE(s.Close());
    // Reopening starts from the beginning.
    ASSERT_TRUE(s.OpenRead());
    ASSERT_EQ(5, s.Read(buf, 8));
    EXPECT_EQ("hello", std::string(buf, 5));

    // The original is open and at its end; the copy starts closed with its own position, and the
    // caller owns it.
    Stream* copy = s.Clone();
    EXPECT_FALSE(copy->IsOpen());
    ASSERT_TRUE(copy->OpenRead());
    EXPECT_EQ(5, copy->Read(buf, 8));
    delete copy;
}

TEST(DecompressStream, UnusableLengthFieldsDoNotOpen)
{
    // The last field is 0x80000000, one more than the largest 32-bit int.
    const std::vector<unsigned char> cases[] = {
        {},
        {0x05, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x80, 0xFF, 'a'},  // beyond a stream position
    };
    for (const std::vector<unsigned char>& m : cases) {
        // data() of an empty vector may be null, so a valid pointer with size 0 is passed.
        const unsigned char* bytes = m.empty() ? reinterpret_cast<const unsigned char*>("") : m.data();
        DecompressStream s(std::make_unique<MemoryStream>(bytes, static_cast<int>(m.size())));
        EXPECT_FALSE(s.OpenRead()) << m.size() << " bytes";
        EXPECT_FALSE(s.IsOpen());
        EXPECT_FALSE(s.Exists());
    }
}

namespace {

// Decodes in calls of chunk bytes, checking that no call writes past its
// request; last is the final call's result.
std::string ReadGuarded(const std::vector<unsigned char>& m, int chunk, int& last)
{
    // The decoder's widest copy writes 32 bytes, so one that starts inside the request ends well
    // within these 64.
    constexpr int Guard = 64;
    std::vector<unsigned char> out(static_cast<size_t>(chunk) + Guard);
    DecompressStream s(std::make_unique<MemoryStream>(m.data(), static_cast<int>(m.size())));
    std::string all;
    // A value that no read returns, so a failed open can be told apart.
    last = -2;
    if (!s.OpenRead())
        return all;
    for (;;) {
        for (int i = 0; i < Guard; ++i)
            out[chunk + i] = 0xA5;
        last = s.Read(out.data(), chunk);
        for (int i = 0; i < Guard; ++i)
            EXPECT_EQ(0xA5, out[chunk + i]) << "written past a request of " << chunk;
        EXPECT_GE(last, -1);
        EXPECT_LE(last, chunk);
        if (last <= 0)
            return all;
        all.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(last));
    }
}

}  // namespace

TEST(DecompressStream, ArbitraryInputDecodesAlikeInAnyCallSize)
{
    // A seeded fuzz loop over random bytes and over damaged copies of valid
    // members. Calls of one byte never take the whole-group loop, large
    // calls mostly do: both must give the same bytes and the same end, and
    // no call may write past its request or past the length.
    std::mt19937 rng(6);
    for (int round = 0; round < 400; ++round) {
        std::vector<unsigned char> m;
        if (round % 2 == 0) {
            m.resize(4 + rng() % 3000);
            for (unsigned char& b : m)
                b = static_cast<unsigned char>(rng());
            // Mostly literals now and then, which get far before any damage.
            if (round % 4 == 0)
                for (size_t i = 4; i < m.size(); i += 17)
                    m[i] = 0xFF;
            // Below 40000, so the member opens; four random bytes could exceed what a stream
            // position holds.
            uint32_t length = rng() % 40000;
            for (int i = 0; i < 4; ++i)
                m[i] = static_cast<unsigned char>(length >> (8 * i));
        } else {
            m = Mixed(5000 + static_cast<int>(rng() % 20000), static_cast<unsigned>(round)).Member();
            // One to four changes, none in the length field; XOR with 1 to 255 alters the byte it
            // hits.
            for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
                m[4 + rng() % (m.size() - 4)] ^= static_cast<unsigned char>(1 + rng() % 255);
            if (round % 3 == 0)
                m.resize(4 + rng() % (m.size() - 4));
        }
        uint32_t length = m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24;
        int lastExact = 0;
        int lastFast = 0;
        std::string exact = ReadGuarded(m, 1, lastExact);
        std::string fast = ReadGuarded(m, 1 + static_cast<int>(rng() % 65536), lastFast);
        ASSERT_TRUE(exact == fast) << "round " << round;
        ASSERT_EQ(lastExact, lastFast) << "round " << round;
        ASSERT_LE(exact.size(), length) << "round " << round;
        // Holds in this direction only: damage such as left-over input can also show with the
        // whole length decoded.
        if (lastExact == 0) {
            EXPECT_EQ(length, exact.size()) << "a clean end comes only with the whole length, round " << round;
        }
    }
}
