#include "streams/MemoryStream.h"

#include <gtest/gtest.h>

#include <memory>

TEST(MemoryStream, ReadsInShortCountsToTheEnd)
{
    MemoryStream s("12345", 5);
    EXPECT_FALSE(s.IsOpen());
    ASSERT_TRUE(s.OpenRead());
    char buf[3];
    EXPECT_EQ(3, s.Read(buf, 3));
    EXPECT_FALSE(s.AtEnd());
    EXPECT_EQ(2, s.Read(buf, 3));
    EXPECT_EQ('5', buf[1]);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(0, s.Read(buf, 3));
    EXPECT_EQ(0, s.Read(buf, -1));
}

TEST(MemoryStream, Seeks)
{
    MemoryStream s("12345", 5);
    ASSERT_TRUE(s.OpenRead());
    EXPECT_FALSE(s.Seek(5));
    EXPECT_EQ(5, s.Tell());
    EXPECT_TRUE(s.AtEnd());
    EXPECT_TRUE(s.SeekFromEnd(5));
    EXPECT_EQ(0, s.Tell());
    EXPECT_FALSE(s.SeekFromEnd(6));
    EXPECT_TRUE(s.SeekRelative(2));
    EXPECT_EQ(2, s.Tell());
    // A negative target would look like a closed stream: refused, position kept.
    EXPECT_FALSE(s.Seek(-1));
    EXPECT_TRUE(s.IsOpen());
    EXPECT_EQ(2, s.Tell());
    EXPECT_FALSE(s.SeekRelative(-3));
    EXPECT_EQ(2, s.Tell());
}

TEST(MemoryStream, OpenCloseAndWhatItRefuses)
{
    MemoryStream s("ab", 2);
    EXPECT_TRUE(s.Close());  // closing a closed block is harmless
    EXPECT_TRUE(s.Exists());
    EXPECT_FALSE(s.OpenWrite());
    EXPECT_FALSE(s.OpenReadWrite());
    ASSERT_TRUE(s.OpenRead());
    EXPECT_FALSE(s.OpenRead());
    EXPECT_EQ(0, s.Write("x", 1));
    EXPECT_FALSE(s.SetLength(1));
    EXPECT_TRUE(s.Close());
    char c;
    EXPECT_EQ(0, s.Read(&c, 1));
    ASSERT_TRUE(s.OpenRead());
    EXPECT_EQ(1, s.Read(&c, 1));
    EXPECT_EQ('a', c);
}

TEST(MemoryStream, NullBlockNeverOpens)
{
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
    EXPECT_EQ(3, c->Read(buf, 3));
    EXPECT_EQ('c', buf[2]);
}
