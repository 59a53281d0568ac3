/*
 * Checks the byte transform on its own, then the stream that applies it over files and memory
 * blocks. UnscrambleByte must undo ScrambleByte for all 256 values, and the stream tests rely on
 * that when they use ScrambleByte to work out the expected bytes. Files are written in a TempDir
 * and read back raw once the stream has closed them.
 */
#include "streams/ScrambleStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "streams/Scramble.h"
#include "tests/support/TempDir.h"

TEST(Scramble, EveryByteComesBack)
{
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
        unsigned char c = static_cast<unsigned char>(b);
        ASSERT_EQ(c, UnscrambleByte(ScrambleByte(c))) << b;
        changed += ScrambleByte(c) != c;
    }
    // A transform that leaves most bytes alone would hide nothing.
    EXPECT_GT(changed, 240);
}

TEST(Scramble, IsAPermutation)
{
    // 256 inputs can mark all 256 slots only if no two of them give the same output.
    bool seen[256] = {};
    for (int b = 0; b < 256; ++b)
        seen[ScrambleByte(static_cast<unsigned char>(b))] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
}

TEST(ScrambleStream, WriteScramblesACopyAndReadUndoesIt)
{
    TempDir dir;
    std::string path = dir.File("s.bin");
    std::string plain;
    for (int b = 0; b < 256; ++b)
        plain += static_cast<char>(b);
    std::string original = plain;
    {
        ScrambleStream s(std::make_unique<FileStream>(Str(path.c_str())));
        ASSERT_TRUE(s.OpenWrite());
        EXPECT_EQ(256, s.Write(plain.data(), 256));
        EXPECT_EQ(256, s.Tell());
        EXPECT_TRUE(s.Close());
    }
    // Had Write scrambled the caller's buffer in place, plain would now differ from the copy taken
    // before.
    EXPECT_EQ(original, plain);
    std::string onDisk = ReadWholeFile(path);
    ASSERT_EQ(256u, onDisk.size());
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ScrambleByte(static_cast<unsigned char>(b)), static_cast<unsigned char>(onDisk[b]));

    ScrambleStream reader(std::make_unique<MemoryStream>(onDisk.data(), 256));
    ASSERT_TRUE(reader.OpenRead());
    EXPECT_EQ(256, reader.Length());
    // The transform ignores position, so reading may start anywhere: from 100, 256 - 100 = 156
    // bytes remain, and the request for 200 comes back short.
    ASSERT_TRUE(reader.Seek(100));
    char buf[200];
    ASSERT_EQ(156, reader.Read(buf, 200));
    EXPECT_EQ(plain.substr(100), std::string(buf, 156));
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ScrambleStream, ReadsOfEveryLengthUnscrambleEveryByte)
{
    // Every byte value at every position modulo 16, read in pieces that
    // start and end at every alignment.
    std::string plain;
    // 17 rounds of 256 make 4352 bytes, so even pieces of 4096 need a second, shorter read of 256.
    for (int round = 0; round < 17; ++round)
        for (int b = 0; b < 256; ++b)
            plain += static_cast<char>(b);
    std::string scrambled = plain;
    for (char& c : scrambled)
        c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
    // Where the sixteen-byte loop is compiled in, pieces below 16 use the table alone, 16 and 4096
    // leave no tail, and 17 and 31 leave tails of 1 and 15 bytes.
    for (int piece : {1, 3, 15, 16, 17, 31, 100, 4096}) {
        ScrambleStream reader(std::make_unique<MemoryStream>(scrambled.data(), static_cast<int>(scrambled.size())));
        ASSERT_TRUE(reader.OpenRead());
        std::string back;
        std::string buf(static_cast<size_t>(piece), '\0');
        int n;
        while ((n = reader.Read(&buf[0], piece)) > 0)
            back.append(buf, 0, static_cast<size_t>(n));
        EXPECT_EQ(plain, back) << "pieces of " << piece;
    }
}

TEST(ScrambleStream, DestructorClosesItsInnerStream)
{
    TempDir dir;
    std::string path = dir.File("s.bin");
    {
        ScrambleStream s(std::make_unique<FileStream>(Str(path.c_str())));
        ASSERT_TRUE(s.OpenWrite());
        // Close is left out on purpose: the destructor at the end of this block has to do it
        // before the size is read.
        ASSERT_EQ(1, s.Write("x", 1));
    }
    // The write reached the disk: the file was closed, not leaked open.
    EXPECT_EQ(1u, ReadWholeFile(path).size());
}
