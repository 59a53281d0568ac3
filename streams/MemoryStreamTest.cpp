/*
 * Checks reading, seeking, opening, closing and cloning of a stream over a few bytes of memory,
 * and its refusal of a null block. The seek test runs a table of calls, each on a fresh stream,
 * then tries a closed one. Results are judged by return values, the position and the bytes read.
 */
#include "streams/MemoryStream.h"

#include <gtest/gtest.h>

#include <limits.h>

#include <memory>

TEST(MemoryStream, ReadsInShortCountsToTheEnd)
{
    MemoryStream s("12345", 5);
    EXPECT_FALSE(s.IsOpen());
    ASSERT_TRUE(s.OpenRead());
    char buf[3];
    EXPECT_EQ(3, s.Read(buf, 3));
    EXPECT_FALSE(s.AtEnd());
    // Three are asked for but only two remain after the first read, so '5' lands in buf[1].
    EXPECT_EQ(2, s.Read(buf, 3));
    EXPECT_EQ('5', buf[1]);
    // True as soon as the position equals the size; no read past the end is needed first.
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(0, s.Read(buf, 3));
    EXPECT_EQ(0, s.Read(buf, -1));
}

TEST(MemoryStream, SeeksReachTheStartAndTheEndAndNothingOutside)
{
    // From position 2 of 5 bytes; a failed seek leaves the position.
    const struct {
        const char* what;
        bool (*seek)(Stream&);
        bool ok;
        // The position expected afterwards: the target when the seek succeeds, still 2 when it
        // fails.
        int at;
    } cases[] = {
        {"Seek to the end", [](Stream& s) { return s.Seek(5); }, true, 5},
        {"Seek to the start", [](Stream& s) { return s.Seek(0); }, true, 0},
        {"Seek past the end", [](Stream& s) { return s.Seek(6); }, false, 2},
        {"Seek before the start", [](Stream& s) { return s.Seek(-1); }, false, 2},
        {"SeekRelative to the end", [](Stream& s) { return s.SeekRelative(3); }, true, 5},
        {"SeekRelative past the end", [](Stream& s) { return s.SeekRelative(4); }, false, 2},
        {"SeekRelative before the start", [](Stream& s) { return s.SeekRelative(-3); }, false, 2},
        {"SeekRelative by the largest step", [](Stream& s) { return s.SeekRelative(INT_MAX); }, false, 2},
        {"SeekFromEnd 0", [](Stream& s) { return s.SeekFromEnd(0); }, true, 5},
        {"SeekFromEnd 5", [](Stream& s) { return s.SeekFromEnd(5); }, true, 0},
        {"SeekFromEnd 6", [](Stream& s) { return s.SeekFromEnd(6); }, false, 2},
        {"SeekFromEnd -1", [](Stream& s) { return s.SeekFromEnd(-1); }, false, 2},
        {"SeekFromEnd of the smallest step", [](Stream& s) { return s.SeekFromEnd(INT_MIN); }, false, 2},
    };
    for (const auto& c : cases) {
        MemoryStream s("12345", 5);
        ASSERT_TRUE(s.OpenRead());
        ASSERT_TRUE(s.Seek(2));
        EXPECT_EQ(c.ok, c.seek(s)) << c.what;
        EXPECT_EQ(c.at, s.Tell()) << c.what;
        EXPECT_TRUE(s.IsOpen()) << c.what;
        EXPECT_EQ(c.at == 5, s.AtEnd()) << c.what;
        char buf[8];
        // The read returns what is left from the expected position: 3 bytes from 2, none from 5.
        EXPECT_EQ(5 - c.at, s.Read(buf, 8)) << c.what;
    }
    MemoryStream closed("12345", 5);
    // Position 0 is within the block, so only the closed state can make this fail.
    EXPECT_FALSE(closed.Seek(0));
    EXPECT_FALSE(closed.SeekFromEnd(0));
}

TEST(MemoryStream, OpenCloseAndWhatItRefuses)
{
    MemoryStream s("ab", 2);
    EXPECT_TRUE(s.Close());  // closing a closed block is harmless
    EXPECT_TRUE(s.Exists());
    EXPECT_FALSE(s.OpenWrite());
    EXPECT_FALSE(s.OpenReadWrite());
    ASSERT_TRUE(s.OpenRead());
    // An open stream refuses a second open, which would otherwise rewind it to 0.
    EXPECT_FALSE(s.OpenRead());
    EXPECT_EQ(0, s.Write("x", 1));
    EXPECT_FALSE(s.SetLength(1));
    EXPECT_TRUE(s.Close());
    char c;
    EXPECT_EQ(0, s.Read(&c, 1));
    // Reopening starts again at position 0, so the next byte is 'a'.
    ASSERT_TRUE(s.OpenRead());
    EXPECT_EQ(1, s.Read(&c, 1));
    EXPECT_EQ('a', c);
}

TEST(MemoryStream, NullBlockNeverOpens)
{
    // The constructor turns the size 10 into 0 because there is no block behind it.
    MemoryStream s(nullptr, 10);
    EXPECT_FALSE(s.Exists());
    EXPECT_FALSE(s.OpenRead());
    EXPECT_EQ(0, s.Length());
}

TEST(MemoryStream, CloneIsClosedOnTheSameBytes)
{
    static const char bytes[] = "abc";
    MemoryStream s(bytes, 3);
    ASSERT_TRUE(s.OpenRead());
    std::unique_ptr<Stream> c(s.Clone());
    EXPECT_FALSE(c->IsOpen());
    ASSERT_TRUE(c->OpenRead());
    EXPECT_EQ(3, c->Length());
    char buf[3];
    // The clone has its own position and starts at the first byte; a full read ends with 'c'.
    EXPECT_EQ(3, c->Read(buf, 3));
    EXPECT_EQ('c', buf[2]);
}
