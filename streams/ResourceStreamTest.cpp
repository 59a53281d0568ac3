/*
 * Checks ResourceStream against text resources linked into the test program under the numbers
 * below. The reading tests open a stream, take its bytes raw or through ReadAllLines, and compare
 * them with literal text, so the resource data and the strings here must change together. The
 * other tests cover lookups that fail or ignore part of the request, clones, and reopening.
 */
#include "streams/ResourceStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Ids of ResourceStreamTest.rc.
constexpr int TextLines = 1;
constexpr int TextEmptyLines = 2;
constexpr int TextOtherType = 3;

namespace {

// Expects an open stream, starts at its current position and leaves it at the end, so a test can
// read some lines itself first.
std::vector<std::string> ReadAllLines(Stream& stream)
{
    std::vector<std::string> lines;
    Str line;
    while (!stream.AtEnd()) {
        stream.ReadLine(line);
        lines.push_back(line.CStr());
    }
    return lines;
}

}

TEST(ResourceStream, ReadsTheEmbeddedBytesExactly)
{
    const std::string expected = "first line\r\nsecond line\r\nlast line without line end";
    ResourceStream stream("TXT", TextLines);
    ASSERT_TRUE(stream.Exists());
    EXPECT_EQ(static_cast<int>(expected.size()), stream.Length());
    ASSERT_TRUE(stream.OpenRead());
    // The eight spare bytes let a resource that runs past the expected text show up as a larger
    // count instead of being cut off unseen.
    std::string bytes(expected.size() + 8, '\0');
    EXPECT_EQ(static_cast<int>(expected.size()), stream.Read(&bytes[0], static_cast<int>(bytes.size())));
    bytes.resize(expected.size());
    EXPECT_EQ(expected, bytes);
    EXPECT_TRUE(stream.AtEnd());
    // Reading at the end gives 0, not the -1 that stands for a failed source.
    EXPECT_EQ(0, stream.Read(&bytes[0], 1));
}

TEST(ResourceStream, LinesSplitAtCrLfAndTheLastLineNeedsNone)
{
    struct Case {
        int id;
        std::vector<std::string> lines;
    };
    // The second resource begins with two bare line ends. Each gives an empty string, and the loop
    // goes on because AtEnd decides when to stop, not ReadLine's count of 0.
    const Case cases[] = {
        {TextLines, {"first line", "second line", "last line without line end"}},
        {TextEmptyLines, {"", "", "after two empty lines"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ResourceStream stream("TXT", c.id);
        ASSERT_TRUE(stream.OpenRead());
        EXPECT_EQ(c.lines, ReadAllLines(stream));
        EXPECT_TRUE(stream.AtEnd());
    }
}

TEST(ResourceStream, MissingResourceCannotOpen)
{
    struct Case {
        const char* type;
        int id;
    };
    // An unknown number, a known number under another type, and a known
    // type and number asked for under the wrong one.
    const Case cases[] = {{"TXT", 99}, {"TXT", TextOtherType}, {"DATA", TextLines}, {"NOSUCH", TextLines}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.id));
        ResourceStream stream(c.type, c.id);
        EXPECT_FALSE(stream.Exists());
        EXPECT_FALSE(stream.OpenRead());
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(0, stream.Length());
        // The marker shows that a failed read leaves the caller's buffer untouched.
        char byte = 'x';
        EXPECT_EQ(0, stream.Read(&byte, 1));
        EXPECT_EQ('x', byte);
    }
}

TEST(ResourceStream, OnlyTheLow16BitsOfTheIdCount)
{
    ResourceStream plain("TXT", TextLines);
    // 0x10001 & 0xFFFF is 1, so both streams look up the same resource.
    ResourceStream high("TXT", 0x10000 + TextLines);
    ASSERT_TRUE(high.Exists());
    EXPECT_EQ(plain.Length(), high.Length());
}

TEST(ResourceStream, TypeNameIgnoresCase)
{
    // Resource type names are stored in upper case and looked up without
    // regard to case.
    ResourceStream stream("txt", TextLines);
    EXPECT_TRUE(stream.Exists());
}

TEST(ResourceStream, CloneReadsTheSameBytesIndependently)
{
    ResourceStream stream("TXT", TextLines);
    ASSERT_TRUE(stream.OpenRead());
    Str first;
    stream.ReadLine(first);

    // The caller owns the clone. It starts closed and reads from the first line, although the
    // original is open and already past it.
    std::unique_ptr<Stream> clone(stream.Clone());
    EXPECT_FALSE(clone->IsOpen());
    EXPECT_EQ(stream.Length(), clone->Length());
    ASSERT_TRUE(clone->OpenRead());
    EXPECT_EQ((std::vector<std::string>{"first line", "second line", "last line without line end"}),
              ReadAllLines(*clone));
    // The original kept its own position.
    Str second;
    stream.ReadLine(second);
    EXPECT_STREQ("second line", second.CStr());
}

TEST(ResourceStream, ReopensAtTheStart)
{
    ResourceStream stream("TXT", TextLines);
    ASSERT_TRUE(stream.OpenRead());
    // Moves away from 0 first, so that the Tell after reopening proves that OpenRead resets the
    // position.
    ASSERT_TRUE(stream.SeekFromEnd(4));
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
    ASSERT_TRUE(stream.OpenRead());
    EXPECT_EQ(0, stream.Tell());
    Str line;
    stream.ReadLine(line);
    EXPECT_STREQ("first line", line.CStr());
}
