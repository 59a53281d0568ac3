/*
 * Checks PackReader from both sides: the exact bytes its writing opens leave in a file, and what
 * its reads return from archives made by hand. The byte helpers spell out the layout without
 * PackFormat's encoders, so a mistake shared by encoder and decoder still shows. AddMember and
 * ReadMember each use a new reader on a new file stream, which leaves the file itself as the one
 * link between a write and the read that follows. The order of AddMember calls matters, since each
 * appends behind the last member or replaces it.
 */
#include "streams/PackReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "tests/support/TempDir.h"

namespace {

// Low byte first, for values up to 65535. The braces make a string of two characters; parentheses
// would pick the constructor that takes a count and a fill character.
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Low byte first: 22 gives the bytes 16 00 00 00 in hex.
std::string U32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// 6 + 2 + 4 = 12 bytes, which is why the first member's data start at offset 12 throughout these
// tests.
std::string Header(unsigned count, uint32_t dirOffset) { return "BRNPAK" + U16(count) + U32(dirOffset); }

// 28 bytes: the name cut or NUL-padded to 16, then three 32-bit fields. The last is zero, and the
// layout tests hold the writer to that too.
std::string Entry(const std::string& name, uint32_t offset, uint32_t size)
{
    std::string e = name.substr(0, 16);
    e.resize(16, '\0');
    return e + U32(offset) + U32(size) + U32(0);
}

// An archive in memory whose bytes in [badFrom, badTo) cannot be read, as a
// scratch on a disc: a read that touches them fails whole.
class ScratchedMemory : public MemoryStream {
public:
    ScratchedMemory(const std::string& bytes, int badFrom, int badTo)
        : MemoryStream(bytes.data(), static_cast<int>(bytes.size())), badFrom(badFrom), badTo(badTo)
    {
    }
    // The copy takes the bad range along, so a clone fails on the same bytes.
    Stream* Clone() const override { return new ScratchedMemory(*this); }
    int Read(void* buf, int n) override
    {
        // True when [pos, pos + n) overlaps the bad range. With badFrom 12, a read of 12 bytes at
        // 0 passes and one of 13 fails. The full request counts, even where fewer bytes are left,
        // and a failed read does not move pos.
        if (IsOpen() && n > 0 && pos < badTo && pos + n > badFrom)
            return -1;
        return MemoryStream::Read(buf, n);
    }

private:
    int badFrom;
    int badTo;
};

class PackReaderTest : public ::testing::Test {
protected:
    std::string ArchivePath() const { return dir.File("Setup.pak"); }
    std::unique_ptr<Stream> ArchiveStream() const { return std::make_unique<FileStream>(Str(ArchivePath().c_str())); }

    bool AddMember(const std::string& name, const std::string& bytes)
    {
        PackReader writer(ArchiveStream(), Str(name.c_str()));
        if (!writer.OpenWrite())
            return false;
        if (writer.Write(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
            return false;
        // Close writes the directory and header, so the member counts as added only if this
        // succeeds too.
        return writer.Close();
    }

    // The member's bytes, or "<absent>" when it does not open.
    std::string ReadMember(const std::string& name)
    {
        PackReader reader(ArchiveStream(), Str(name.c_str()));
        if (!reader.OpenRead())
            return "<absent>";
        // OpenRead has set the length from the directory entry. For an empty member the read asks
        // for 0 bytes and gets 0, so the checks below still hold.
        std::string out(static_cast<size_t>(reader.Length()), '\0');
        int got = reader.Read(out.data(), reader.Length());
        EXPECT_EQ(reader.Length(), got);
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_TRUE(reader.Close());
        return out;
    }

    // Each test gets a fixture, and so a TempDir, of its own; NewArchiveLayout relies on no
    // archive being there yet.
    TempDir dir;
};

}  // namespace

TEST_F(PackReaderTest, NewArchiveLayout)
{
    ASSERT_TRUE(AddMember("Editor.exe", "0123456789"));
    // The directory follows the data: 12 + 10 = 22.
    std::string expected = Header(1, 22) + "0123456789" + Entry("Editor.exe", 12, 10);
    EXPECT_EQ(expected, ReadWholeFile(ArchivePath()));

    ASSERT_TRUE(AddMember("QUORVEX.HTM", "abc"));
    // The new data start at 22, over the old directory, and both entries are written again at 22 +
    // 3 = 25.
    expected = Header(2, 25) + "0123456789abc" + Entry("Editor.exe", 12, 10) + Entry("QUORVEX.HTM", 22, 3);
    EXPECT_EQ(expected, ReadWholeFile(ArchivePath()));

    EXPECT_EQ("0123456789", ReadMember("Editor.exe"));
    EXPECT_EQ("abc", ReadMember("QUORVEX.HTM"));
    EXPECT_EQ("<absent>", ReadMember("editor.exe"));  // case-sensitive
    // A prefix does not match: the comparison reaches the name's terminator while the entry still
    // has a dot there.
    EXPECT_EQ("<absent>", ReadMember("Editor"));
}

TEST_F(PackReaderTest, EmptyArchiveHasNoMembers)
{
    WriteWholeFile(ArchivePath(), Header(0, 12));
    EXPECT_EQ("<absent>", ReadMember("Editor.exe"));
    // With a count of 0 no entry is compared, so even the empty name finds nothing.
    EXPECT_EQ("<absent>", ReadMember(""));
}

TEST_F(PackReaderTest, UnreadableArchives)
{
    const std::string cases[] = {
        "",                                // empty file
        "BRNPAK",                          // short header
        "BRNPAQ" + U16(1) + U32(12),       // bad magic
        Header(1, 12),                     // directory cut off
        Header(1, 12) + Entry("a", 0, 1).substr(0, 27),
    };
    for (const std::string& bytes : cases) {
        WriteWholeFile(ArchivePath(), bytes);
        EXPECT_EQ("<absent>", ReadMember("a")) << "archive of " << bytes.size() << " bytes";
    }
    std::remove(ArchivePath().c_str());
    EXPECT_EQ("<absent>", ReadMember("a"));
}

TEST_F(PackReaderTest, EntriesPointingOutsideTheArchiveAreAbsent)
{
    // offset + size past the end, and offset + size overflowing 32 bits.
    std::string data = "xyz";
    // The file is 12 + 3 + 3 * 28 = 99 bytes long and "past" would end at 112. "wrap" ends at
    // 0x100000010, which in 32 bits would shrink to 16 and seem to fit. Both are skipped without
    // ending the search, so "good" behind them is still found.
    WriteWholeFile(ArchivePath(), Header(3, 15) + data + Entry("past", 12, 100) + Entry("wrap", 0xFFFFFFF0u, 0x20) +
                                      Entry("good", 12, 3));
    EXPECT_EQ("<absent>", ReadMember("past"));
    EXPECT_EQ("<absent>", ReadMember("wrap"));
    EXPECT_EQ("xyz", ReadMember("good"));
}

TEST_F(PackReaderTest, FirstOfTwoEqualNamesWins)
{
    WriteWholeFile(ArchivePath(), Header(2, 16) + "AAbb" + Entry("dup", 12, 2) + Entry("dup", 14, 2));
    EXPECT_EQ("AA", ReadMember("dup"));
}

TEST_F(PackReaderTest, NamesOfSixteenBytes)
{
    const std::string full = "ABCDEFGHIJKLMNOP";
    ASSERT_TRUE(AddMember(full, "data"));
    // Header 12 and data 4 put the directory at 16, so the name fills bytes 16 to 31 and the
    // offset field starts at 32.
    std::string bytes = ReadWholeFile(ArchivePath());
    EXPECT_EQ(full, bytes.substr(16, 16));  // no terminator
    EXPECT_EQ(U32(12), bytes.substr(32, 4));
    EXPECT_EQ("data", ReadMember(full));
    // The shorter name differs at its terminator, which is compared with the entry's sixteenth
    // byte.
    EXPECT_EQ("<absent>", ReadMember(full.substr(0, 15)));
}

TEST_F(PackReaderTest, ReadsClampToTheMember)
{
    ASSERT_TRUE(AddMember("first", "0123456789"));
    ASSERT_TRUE(AddMember("second", "tail"));
    PackReader r(ArchiveStream(), Str("first"));
    ASSERT_TRUE(r.OpenRead());
    std::vector<char> buf(1000);
    // "tail" lies directly behind these ten bytes, so an unclamped read would run into it.
    EXPECT_EQ(10, r.Read(buf.data(), 1000));
    EXPECT_EQ(0, r.Read(buf.data(), 1000));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(10, r.Tell());

    ASSERT_TRUE(r.Seek(4));
    EXPECT_EQ(4, r.Tell());
    EXPECT_EQ(3, r.Read(buf.data(), 3));
    EXPECT_EQ("456", std::string(buf.data(), 3));
    ASSERT_TRUE(r.SeekFromEnd(2));
    EXPECT_EQ(2, r.Read(buf.data(), 100));
    EXPECT_EQ("89", std::string(buf.data(), 2));
    // Past the member's end nothing is read, and no negative count is asked for.
    ASSERT_TRUE(r.Seek(12));
    EXPECT_EQ(0, r.Read(buf.data(), 100));
    EXPECT_TRUE(r.Close());
    EXPECT_FALSE(r.Close());
    EXPECT_EQ(0, r.Read(buf.data(), 1));
}

TEST_F(PackReaderTest, OnlyTheLastMemberCanBeRewritten)
{
    ASSERT_TRUE(AddMember("one", "1111"));
    ASSERT_TRUE(AddMember("two", "2222"));
    std::string before = ReadWholeFile(ArchivePath());
    // Another entry follows "one", so both opens give up before the archive is opened for writing.
    PackReader one(ArchiveStream(), Str("one"));
    EXPECT_FALSE(one.OpenWrite());
    EXPECT_FALSE(one.OpenReadWrite());
    EXPECT_EQ(before, ReadWholeFile(ArchivePath()));

    // Replacing the last member, shorter than before.
    ASSERT_TRUE(AddMember("two", "22"));
    EXPECT_EQ("22", ReadMember("two"));
    EXPECT_EQ("1111", ReadMember("one"));

    // Rewriting it in place.
    PackReader two(ArchiveStream(), Str("two"));
    // Unlike OpenWrite, which starts again from size 0, this keeps the member's two bytes and its
    // length.
    ASSERT_TRUE(two.OpenReadWrite());
    EXPECT_EQ(2, two.Length());
    ASSERT_TRUE(two.Seek(2));
    // Writing from position 2 ends at 5, and the size grows to that position.
    EXPECT_EQ(3, two.Write("345", 3));
    EXPECT_EQ(5, two.Length());
    EXPECT_TRUE(two.Close());
    EXPECT_EQ("22345", ReadMember("two"));
}

TEST_F(PackReaderTest, ArchiveAfterAnExecutable)
{
    // 100 bytes without a trailer: the archive counts as empty with its directory at 100, so the
    // first member goes there.
    const std::string exe = "MZ" + std::string(98, '\x90');
    WriteWholeFile(ArchivePath(), exe);
    EXPECT_EQ("<absent>", ReadMember("a"));  // no trailer: an empty archive

    ASSERT_TRUE(AddMember("a", "AAA"));
    ASSERT_TRUE(AddMember("b", "BB"));
    std::string bytes = ReadWholeFile(ArchivePath());
    std::string expected = exe + "AAABB" + Entry("a", 100, 3) + Entry("b", 103, 2) + Header(2, 105);
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ("AAA", ReadMember("a"));
    EXPECT_EQ("BB", ReadMember("b"));

    // Replacing the last member shorter: the file is cut after the new trailer.
    ASSERT_TRUE(AddMember("b", "C"));
    // One byte less than before. The reader looks for the trailer in the last 12 bytes of the
    // file, so a leftover byte behind it would hide the archive.
    expected = exe + "AAAC" + Entry("a", 100, 3) + Entry("b", 103, 1) + Header(2, 104);
    EXPECT_EQ(expected, ReadWholeFile(ArchivePath()));
}

TEST_F(PackReaderTest, WritingRefusesADirectoryItCannotReadWhole)
{
    // Three entries promised, one present: writing a directory from what was read would lose the
    // other two.
    WriteWholeFile(ArchivePath(), Header(3, 12) + Entry("a", 12, 0));
    std::string before = ReadWholeFile(ArchivePath());
    EXPECT_FALSE(AddMember("new", "x"));
    EXPECT_EQ(before, ReadWholeFile(ArchivePath()));
}

TEST_F(PackReaderTest, WrongStateFailsCleanly)
{
    ASSERT_TRUE(AddMember("m", "abc"));
    PackReader r(ArchiveStream(), Str("m"));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(-1, r.Tell());
    EXPECT_FALSE(r.Seek(0));
    EXPECT_TRUE(r.Exists());
    ASSERT_TRUE(r.OpenRead());
    EXPECT_FALSE(r.OpenRead());
    EXPECT_FALSE(r.OpenWrite());
    char buf[3];
    EXPECT_EQ(3, r.Read(buf, 3));
    EXPECT_EQ(0, r.Read(buf, -1));
    PackReader missing(ArchiveStream(), Str("zz"));
    // The archive file exists, so the answer is about the member.
    EXPECT_FALSE(missing.Exists());
    // A failed open leaves the reader closed, its archive stream included:
    // once the member is there, the same reader opens it.
    EXPECT_FALSE(missing.OpenRead());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.Close());
    // Gives up r's handle on the file before AddMember opens it for writing.
    r.Close();
    ASSERT_TRUE(AddMember("zz", "de"));
    ASSERT_TRUE(missing.OpenRead());
    EXPECT_EQ(2, missing.Read(buf, 3));
}

TEST_F(PackReaderTest, ReadsStayInsideTheHeaderTheDirectoryAndTheMember)
{
    // Three members, and more entries than one run of the directory: each
    // member opens and reads whole with the bytes of the members before or
    // after it scratched.
    const std::vector<std::string> names = {"first", "Editor.exe", "QUORVEX.HTM"};
    // Each member is filled with the first letter of its name, all different, so bytes taken from
    // a neighbour would show.
    for (const std::string& n : names)
        ASSERT_TRUE(AddMember(n, std::string(300, n[0])));
    // 153 entries in all, read in runs of 64, 64 and 25.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(AddMember("pad" + std::to_string(i), "p"));
    std::string pak = ReadWholeFile(ArchivePath());
    DynArray<PackEntry> entries;
    FileStream file(Str(ArchivePath().c_str()));
    ASSERT_TRUE(PackReader::ListMembers(file, entries));
    ASSERT_EQ(153, entries.Count());
    for (int m = 0; m < 3; ++m) {
        std::string expected(300, names[m][0]);
        int from = static_cast<int>(entries[m].offset);
        int to = from + static_cast<int>(entries[m].size);
        const std::pair<int, int> scratches[] = {
            {static_cast<int>(PackHeaderSize), from},  // everything before the member
            {to, static_cast<int>(entries[152].offset)},  // the members after it
        };
        for (const auto& bad : scratches) {
            // Nothing lies between the header and the first member, so its first range is empty.
            if (bad.first >= bad.second)
                continue;
            PackReader reader(std::make_unique<ScratchedMemory>(pak, bad.first, bad.second), Str(names[m].c_str()));
            ASSERT_TRUE(reader.OpenRead()) << names[m] << " scratched at " << bad.first;
            std::string out(400, '\0');
            // Asks for more than the member holds: unless cut to 300, the request would touch the
            // scratch behind the member and fail whole.
            EXPECT_EQ(300, reader.Read(out.data(), 400)) << names[m] << " scratched at " << bad.first;
            EXPECT_EQ(expected, out.substr(0, 300));
            EXPECT_TRUE(reader.Close());
        }
    }
}
