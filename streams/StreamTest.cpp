// The base operations that every stream shares, run over a memory block.
#include "streams/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> ReadAllLines(const std::string& bytes)
{
    MemoryStream s(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(s.OpenRead());
    std::vector<std::string> lines;
    Str line;
    while (!s.AtEnd()) {
        int n = s.ReadLine(line);
        // The two agree only for data without NUL bytes, since ReadLine builds the Str from a
        // NUL-terminated buffer.
        EXPECT_EQ(n, line.Length());
        lines.emplace_back(line.CStr());
    }
    return lines;
}

}  // namespace

TEST(ReadLine, SplitsAtLineFeedAndDropsOnlyTheCarriageReturnBeforeIt)
{
    EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), ReadAllLines("ab\r\ncd"));
    EXPECT_EQ((std::vector<std::string>{"ab\rx"}), ReadAllLines("ab\rx\n"));
    // The CR before x stays because no LF follows it directly; the later one goes, leaving an
    // empty third line. The final LF starts no fourth.
    EXPECT_EQ((std::vector<std::string>{"", "\rx", ""}), ReadAllLines("\n\rx\n\r\n"));
    EXPECT_EQ((std::vector<std::string>{"last line"}), ReadAllLines("last line"));
}

TEST(ReadLine, LongLinesComeBackInPieces)
{
    // 3000 bytes fill one piece of 2047 and leave 953. The CR LF ends the second piece, so no
    // empty line appears between the pieces.
    std::string text(3000, 'q');
    text += "\r\nnext";
    auto lines = ReadAllLines(text);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(2047u, lines[0].size());
    EXPECT_EQ(953u, lines[1].size());
    EXPECT_EQ("next", lines[2]);
}

TEST(ReadLine, ReplacesThePreviousContent)
{
    MemoryStream s("x", 1);
    ASSERT_TRUE(s.OpenRead());
    Str line("previous");
    EXPECT_EQ(1, s.ReadLine(line));
    EXPECT_STREQ("x", line.CStr());
    // At the end of the data the Str is still assigned, so it becomes empty instead of keeping
    // "x".
    EXPECT_EQ(0, s.ReadLine(line));
    EXPECT_STREQ("", line.CStr());
}
