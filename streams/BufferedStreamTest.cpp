/*
 * Checks that buffering changes how often the inner stream is read but not which bytes arrive.
 * Most tests read a known pattern through small blocks and compare data, counts and position; some
 * also count the inner reads. The rest cover seeking, opening and closing, and writing to a real
 * file.
 */
#include "streams/BufferedStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "tests/support/TempDir.h"

namespace {

// Counts the reads that reach the stream below a buffer.
class CountingStream : public MemoryStream {
public:
    CountingStream(const void* data, int size, int* reads) : MemoryStream(data, size), reads(reads) {}
    // The clone shares the counter, so its reads add to the same total.
    Stream* Clone() const override { return new CountingStream(data, size, reads); }
    int Read(void* buf, int n) override
    {
        ++*reads;
        lastRequest = n;
        return MemoryStream::Read(buf, n);
    }
    // Points to the test's own variable, because the stream itself disappears into the
    // BufferedStream that owns it.
    int* reads;
    int lastRequest = 0;
};

// The alphabet repeats every 26 bytes, so data taken from a wrong offset shows up as wrong
// letters.
std::string Bytes(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}

}  // namespace

TEST(BufferedStream, SmallReadsAreServedFromBlocks)
{
    std::string data = Bytes(40);
    int reads = 0;
    BufferedStream s(std::make_unique<CountingStream>(data.data(), 40, &reads), 16);
    ASSERT_TRUE(s.OpenRead());
    std::string out;
    char buf[5];
    // Blocks of 16 do not divide by 5, so some calls cross a boundary: the fourth takes byte 15
    // from the first block and 16 to 19 from the second.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(5, s.Read(buf, 5)) << "call " << i;
        out.append(buf, 5);
    }
    // The end is reported as 0, not as an error.
    EXPECT_EQ(0, s.Read(buf, 5));
    EXPECT_EQ(data, out);
    EXPECT_EQ(40, s.Tell());
    EXPECT_TRUE(s.AtEnd());
    // 16 + 16 + 8 bytes, then the reads that found the end.
    EXPECT_LE(reads, 5);
}

TEST(BufferedStream, LargeReadsBypassTheBuffer)
{
    std::string data = Bytes(40);
    int reads = 0;
    BufferedStream s(std::make_unique<CountingStream>(data.data(), 40, &reads), 16);
    ASSERT_TRUE(s.OpenRead());
    char buf[40];
    // 20 is at least the block size and nothing is buffered, so one direct read is enough; going
    // through blocks would take two.
    EXPECT_EQ(20, s.Read(buf, 20));
    EXPECT_EQ(1, reads);
    EXPECT_EQ(data.substr(0, 20), std::string(buf, 20));
}

TEST(BufferedStream, ReadCrossingTheBufferRefillsOnce)
{
    std::string data = Bytes(40);
    int reads = 0;
    BufferedStream s(std::make_unique<CountingStream>(data.data(), 40, &reads), 16);
    ASSERT_TRUE(s.OpenRead());
    char buf[40];
    ASSERT_EQ(10, s.Read(buf, 10));
    ASSERT_EQ(12, s.Read(buf, 12));  // 6 left in the block, 6 from one refill
    EXPECT_EQ(data.substr(10, 12), std::string(buf, 12));
    EXPECT_EQ(2, reads);
    // The inner stream stands at 32 and the reader at 22. The remaining 20 bytes wanted exceed a
    // block, so they are read directly, but only 8 exist: 10 + 8 = 18.
    ASSERT_EQ(18, s.Read(buf, 30));  // 10 left in the block, rest direct
    EXPECT_EQ(data.substr(22, 18), std::string(buf, 18));
    EXPECT_EQ(40, s.Tell());
}

TEST(BufferedStream, SeeksDropTheBuffer)
{
    std::string data = Bytes(40);
    BufferedStream s(std::make_unique<MemoryStream>(data.data(), 40), 16);
    ASSERT_TRUE(s.OpenRead());
    char buf[4];
    ASSERT_EQ(4, s.Read(buf, 4));
    // The first read pulled in 16 bytes, so a move relative to the inner stream would land at 26
    // instead of 14.
    ASSERT_TRUE(s.SeekRelative(10));  // from the reader's position, not the inner one
    EXPECT_EQ(14, s.Tell());
    ASSERT_EQ(4, s.Read(buf, 4));
    EXPECT_EQ(data.substr(14, 4), std::string(buf, 4));
    ASSERT_TRUE(s.SeekFromEnd(4));
    EXPECT_EQ(36, s.Tell());
    ASSERT_EQ(4, s.Read(buf, 4));
    EXPECT_EQ(data.substr(36, 4), std::string(buf, 4));
    // Going back must not return the bytes from 36 on that the block still holds.
    ASSERT_TRUE(s.Seek(1));
    ASSERT_EQ(4, s.Read(buf, 4));
    EXPECT_EQ(data.substr(1, 4), std::string(buf, 4));
}

TEST(BufferedStream, OpenCloseStates)
{
    std::string data = Bytes(8);
    BufferedStream s(std::make_unique<MemoryStream>(data.data(), 8), 4);
    char c;
    EXPECT_FALSE(s.IsOpen());
    // Reading a closed stream gives 0, while Exists and Length below work without opening it.
    EXPECT_EQ(0, s.Read(&c, 1));
    EXPECT_TRUE(s.Exists());
    EXPECT_EQ(8, s.Length());
    ASSERT_TRUE(s.OpenRead());
    // A second open is refused while the stream is open.
    EXPECT_FALSE(s.OpenRead());
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(-1, s.Tell());
    ASSERT_TRUE(s.OpenRead());
    // After reopening, reading starts from the first byte again.
    EXPECT_EQ(1, s.Read(&c, 1));
    EXPECT_EQ('A', c);
    // The source is open at this point, yet its clone starts closed.
    std::unique_ptr<Stream> clone(s.Clone());
    EXPECT_FALSE(clone->IsOpen());
}

TEST(BufferedStream, WritesPassThrough)
{
    TempDir dir;
    BufferedStream s(std::make_unique<FileStream>(Str(dir.File("w.bin").c_str())), 16);
    ASSERT_TRUE(s.OpenWrite());
    EXPECT_EQ(3, s.Write("abc", 3));
    EXPECT_EQ(3, s.Tell());
    // Closed before the file is read back, so the comparison sees the finished file.
    EXPECT_TRUE(s.Close());
    EXPECT_EQ("abc", ReadWholeFile(dir.File("w.bin")));
}
