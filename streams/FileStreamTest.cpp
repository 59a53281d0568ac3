#include "streams/FileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/UnreadableFile.h"

TEST(FileStream, MissingFile)
{
    TempDir dir;
    FileStream s(Str(dir.File("missing.bin").c_str()));
    EXPECT_FALSE(s.Exists());
    EXPECT_FALSE(s.OpenRead());
    EXPECT_EQ(-1, s.Length());
    EXPECT_FALSE(s.Close());
    EXPECT_FALSE(s.OpenReadWrite());
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.bin")));
}

TEST(FileStream, WriteThenReadBack)
{
    TempDir dir;
    Str path(dir.File("data.bin").c_str());
    FileStream s(path);
    ASSERT_TRUE(s.OpenWrite());
    EXPECT_EQ(5, s.Write("hello", 5));
    EXPECT_EQ(3, s.WriteLine(Str("end")));
    EXPECT_EQ(0, s.WriteLine(Str("")));
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(std::string("helloend\r\n\r\n"), ReadWholeFile(path.CStr()));

    ASSERT_TRUE(s.OpenRead());
    EXPECT_EQ(12, s.Length());
    char buf[12];
    EXPECT_EQ(12, s.Read(buf, 12));
    // The end-of-file indicator turns on only after a read past the end.
    EXPECT_FALSE(s.AtEnd());
    EXPECT_EQ(0, s.Read(buf, 1));
    EXPECT_TRUE(s.AtEnd());
    EXPECT_TRUE(s.Close());
}

TEST(FileStream, OpenWriteTruncatesAndReadWriteKeeps)
{
    TempDir dir;
    std::string path = dir.File("f.bin");
    WriteWholeFile(path, "0123456789");
    FileStream s(Str(path.c_str()));
    ASSERT_TRUE(s.OpenReadWrite());
    EXPECT_EQ(10, s.Length());
    EXPECT_TRUE(s.Seek(4));
    EXPECT_EQ(2, s.Write("ab", 2));
    EXPECT_TRUE(s.TruncateHere());
    EXPECT_TRUE(s.Close());
    EXPECT_EQ("0123ab", ReadWholeFile(path));

    ASSERT_TRUE(s.OpenWrite());
    EXPECT_EQ(0, s.Length());
    EXPECT_TRUE(s.Close());
    EXPECT_EQ("", ReadWholeFile(path));
}

TEST(FileStream, Seeks)
{
    TempDir dir;
    std::string path = dir.File("f.bin");
    WriteWholeFile(path, "0123456789");
    FileStream s(Str(path.c_str()));
    ASSERT_TRUE(s.OpenRead());
    EXPECT_TRUE(s.SeekFromEnd(0));
    EXPECT_EQ(s.Length(), s.Tell());
    EXPECT_TRUE(s.SeekFromEnd(3));
    EXPECT_EQ(7, s.Tell());
    EXPECT_TRUE(s.SeekRelative(-2));
    char c;
    EXPECT_EQ(1, s.Read(&c, 1));
    EXPECT_EQ('5', c);
    EXPECT_FALSE(s.Seek(-1));
}

TEST(FileStream, WrongStateFailsCleanly)
{
    TempDir dir;
    std::string path = dir.File("f.bin");
    WriteWholeFile(path, "abc");
    FileStream s(Str(path.c_str()));
    char c;
    EXPECT_EQ(0, s.Read(&c, 1));
    EXPECT_EQ(0, s.Write("x", 1));
    EXPECT_FALSE(s.Seek(0));
    EXPECT_FALSE(s.SetLength(0));
    EXPECT_EQ(-1, s.Tell());
    ASSERT_TRUE(s.OpenRead());
    EXPECT_FALSE(s.OpenRead());  // no second handle, the first stays usable
    EXPECT_EQ(1, s.Read(&c, 1));
    EXPECT_EQ('a', c);
    EXPECT_EQ(0, s.Read(&c, -5));
}

TEST(FileStream, CloneIsIndependentAndClosed)
{
    TempDir dir;
    std::string path = dir.File("f.bin");
    WriteWholeFile(path, "abc");
    FileStream s(Str(path.c_str()));
    ASSERT_TRUE(s.OpenRead());
    std::unique_ptr<Stream> c(s.Clone());
    EXPECT_FALSE(c->IsOpen());
    ASSERT_TRUE(c->OpenRead());
    char x;
    EXPECT_EQ(1, c->Read(&x, 1));
    EXPECT_EQ(0, s.Tell());
}

namespace {

// Files that open but whose reads fail in the system; glibc also opens a
// directory for reading and fails its reads with EISDIR.
std::vector<std::string> UnreadableFiles(const TempDir& dir)
{
#if defined(_WIN32)
    (void)dir;
    return {UnreadableFile()};
#else
    return {UnreadableFile(), dir.Path().string()};
#endif
}

}  // namespace

TEST(FileStream, ReadErrorsAreMinusOneUntilClosed)
{
    TempDir dir;
    for (const std::string& path : UnreadableFiles(dir)) {
        FileStream s(Str(path.c_str()));
        ASSERT_TRUE(s.OpenRead()) << path;
        char buf[16] = {};
        EXPECT_EQ(-1, s.Read(buf, 16)) << path;
        // No end of data either: the error is what a caller gets, every time.
        EXPECT_EQ(-1, s.Read(buf, 1)) << path;
        EXPECT_TRUE(s.AtEnd()) << path;
        // Windows' C library reports the earlier error again at the close;
        // either way the file is closed.
        s.Close();
        EXPECT_FALSE(s.IsOpen()) << path;
        // A fresh open tries the device again (and here it fails again).
        ASSERT_TRUE(s.OpenRead()) << path;
        EXPECT_EQ(-1, s.Read(buf, 16)) << path;
        s.Close();
        EXPECT_FALSE(s.IsOpen()) << path;
    }
}

TEST(FileStream, ReadErrorEndsALineReaderLoop)
{
    // Line readers loop until AtEnd: a read error must end the loop.
    FileStream s(Str(UnreadableFile().c_str()));
    ASSERT_TRUE(s.OpenRead());
    Str line;
    int lines = 0;
    while (!s.AtEnd() && lines < 10) {
        s.ReadLine(line);
        ++lines;
    }
    EXPECT_EQ(1, lines);
}

TEST(FileHelpers, ExistsRenameRemove)
{
    TempDir dir;
    EXPECT_FALSE(FileExists(Str("")));
    Str a(dir.File("a.txt").c_str());
    Str b(dir.File("b.txt").c_str());
    EXPECT_FALSE(FileExists(a));
    WriteWholeFile(a.CStr(), "x");
    EXPECT_TRUE(FileExists(a));
    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_TRUE(FileExists(b));
    EXPECT_TRUE(RemoveFile(b));
    EXPECT_FALSE(FileExists(b));
    EXPECT_FALSE(RemoveFile(b));
}

TEST(FileHelpers, ListedFileLengthWithoutOpeningTheFile)
{
    TempDir dir;
    WriteWholeFile(dir.File("some.bin"), std::string(70000, 's'));
    WriteWholeFile(dir.File("empty.bin"), "");
    std::filesystem::create_directory(dir.File("folder"));
    const struct {
        std::string path;
        int length;
    } cases[] = {
        {dir.File("some.bin"), 70000}, {dir.File("empty.bin"), 0},   {dir.File("missing.bin"), -1},
        {dir.File("folder"), -1},      {std::string(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.length, ListedFileLength(Str(c.path.c_str()))) << c.path;
}

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/HostLink.h"
#endif

namespace {

namespace fs = std::filesystem;

// A second spelling of dir/A.TXT: made in the temporary directory, or
// empty when this system has no such spelling.
using Spelling = std::string (*)(const TempDir& dir);

bool MadeLink(const std::string& link, const std::string& target)
{
#if defined(_WIN32)
    return MakeHostLink(link, target);
#else
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
#endif
}

// Other spellings of dir/A.TXT (or of the file the case names first), and
// whether they reach that very file.
struct SpellingCase {
    const char* name;
    Spelling spell;
    bool same;
};

const SpellingCase spellings[] = {
    {"ItsOwnPath", [](const TempDir& d) { return d.File("A.TXT"); }, true},
    {"AFileLink", [](const TempDir& d) { return MadeLink(d.File("L.TXT"), "A.TXT") ? d.File("L.TXT") : ""; }, true},
    {"ThroughADirectoryLink",
     [](const TempDir& d) { return MadeLink(d.File("dl"), ".") ? d.File("dl") + "/A.TXT" : ""; }, true},
    {"ASecondHardLink",
     [](const TempDir& d) {
         std::error_code error;
         fs::create_hard_link(d.File("A.TXT"), d.File("H.TXT"), error);
         return error ? std::string() : d.File("H.TXT");
     },
     true},
    {"AnotherFileWithTheSameBytes", [](const TempDir& d) { return d.File("B.TXT"); }, false},
    {"NothingThere", [](const TempDir& d) { return d.File("MISSING.TXT"); }, false},
#if defined(_WIN32)
    {"AnotherCase", [](const TempDir& d) { return d.File("a.txt"); }, true},
    {"ItsShortName",
     [](const TempDir& d) {
         WriteWholeFile(d.File("A long name.text"), "bytes");
         char shortPath[MAX_PATH];
         DWORD n = GetShortPathNameA(d.File("A long name.text").c_str(), shortPath, MAX_PATH);
         return n > 0 && n < MAX_PATH ? std::string(shortPath) : std::string();
     },
     true},
#endif
};

// Runs check(case, first, other) for every spelling, in a fresh folder
// holding A.TXT and B.TXT.
template <class Check>
void ForEachSpelling(Check check)
{
    for (const SpellingCase& c : spellings) {
        TempDir dir;
        WriteWholeFile(dir.File("A.TXT"), "bytes");
        WriteWholeFile(dir.File("B.TXT"), "bytes");
        std::string other = c.spell(dir);
        ASSERT_FALSE(other.empty()) << c.name << ": cannot spell the case here";
        // The short name's case names a file of its own.
        std::string first = std::string(c.name) == "ItsShortName" ? dir.File("A long name.text") : dir.File("A.TXT");
        check(c, first, other);
#if defined(_WIN32)
        EXPECT_TRUE(RemoveHostTree(dir.Path().string())) << c.name;
#endif
    }
}

bool HostLinksWork()
{
#if defined(_WIN32)
    return !UnixPath(TempDir().Path().string()).empty();
#else
    return true;
#endif
}

}  // namespace

TEST(FileHelpers, IsSameFileJudgesTheObjectNotTheText)
{
    if (!HostLinksWork())
        GTEST_SKIP() << "host links need Wine";
    ForEachSpelling([](const SpellingCase& c, const std::string& first, const std::string& other) {
        EXPECT_EQ(c.same, IsSameFile(Str(first.c_str()), Str(other.c_str()))) << c.name;
        EXPECT_EQ(c.same, IsSameFile(Str(other.c_str()), Str(first.c_str()))) << c.name;
    });
}

TEST(FileStream, OpenWriteNeverEmptiesAFileItWasToldToSpare)
{
    if (!HostLinksWork())
        GTEST_SKIP() << "host links need Wine";
    ForEachSpelling([](const SpellingCase& c, const std::string& first, const std::string& other) {
        FileStream out(Str(other.c_str()));
        out.NeverOver(Str(first.c_str()));
        out.NeverOver(Str(""));
        ASSERT_EQ(!c.same, out.OpenWrite()) << c.name;
        if (c.same) {
            EXPECT_EQ("bytes", ReadWholeFile(first)) << c.name;
            return;
        }
        // Any other file is made, or emptied, and written as OpenWrite
        // always has.
        EXPECT_EQ(0, out.Length()) << c.name;
        EXPECT_EQ(3, out.Write("new", 3)) << c.name;
        EXPECT_TRUE(out.Close()) << c.name;
        EXPECT_EQ("new", ReadWholeFile(other)) << c.name;
        EXPECT_EQ("bytes", ReadWholeFile(first)) << c.name;
    });
}

TEST(FileStream, UnbufferedReadsTakeNoByteBeyondTheOnesAskedFor)
{
    // What a read has not asked for it has not read: bytes changed behind
    // the stream after a read are read as they are now. With the C
    // library's read-ahead, the old ones would come from its buffer.
    TempDir dir;
    std::string path = dir.File("disc.bin");
    WriteWholeFile(path, "0123456789");
    for (Buffering buffering : {Buffering::None, Buffering::Full}) {
        FileStream s(Str(path.c_str()), buffering);
        ASSERT_TRUE(s.OpenRead());
        char buf[8] = {};
        ASSERT_EQ(4, s.Read(buf, 4));
        WriteWholeFile(path, "0123ABCDEF");
        ASSERT_EQ(6, s.Read(buf, 6));
        if (buffering == Buffering::None)
            EXPECT_EQ("ABCDEF", std::string(buf, 6));
        else
            EXPECT_EQ("456789", std::string(buf, 6)) << "the buffered stream is expected to read ahead";
        EXPECT_TRUE(s.Close());
        WriteWholeFile(path, "0123456789");
    }
}

TEST(FileStream, WriteThroughHandsEachLineToTheSystemAtOnce)
{
    // Another reader of the file sees every line as soon as it is written,
    // before the stream is closed: a killed process leaves it.
    TempDir dir;
    std::string path = dir.File("Uninstall.log");
    FileStream log(Str(path.c_str()), Buffering::WriteThrough);
    ASSERT_TRUE(log.OpenWrite());
    EXPECT_EQ(8, log.WriteLine(Str("FILE=a.b")));
    EXPECT_EQ("FILE=a.b\r\n", ReadWholeFile(path));
    EXPECT_EQ(0, log.WriteLine(Str("")));
    EXPECT_EQ(3, log.Write("KEY", 3));
    EXPECT_EQ("FILE=a.b\r\n\r\nKEY", ReadWholeFile(path));
    EXPECT_TRUE(log.Sync());
    EXPECT_TRUE(log.Close());
    EXPECT_FALSE(log.Sync());

    // The C library's buffer holds a buffered stream's lines until it fills.
    FileStream held(Str(path.c_str()));
    ASSERT_TRUE(held.OpenWrite());
    held.WriteLine(Str("FILE=a.b"));
    EXPECT_EQ("", ReadWholeFile(path));
    EXPECT_TRUE(held.Sync());
    EXPECT_EQ("FILE=a.b\r\n", ReadWholeFile(path));
    EXPECT_TRUE(held.Close());
}

TEST(FileHelpers, ReplaceFileWithPutsTheWholeFileInPlace)
{
    TempDir dir;
    Str partial(dir.File("Uninstall.tmp").c_str());
    Str program(dir.File("Uninstall.exe").c_str());
    // Nothing to move: the old file stays.
    WriteWholeFile(program.CStr(), "old");
    EXPECT_FALSE(ReplaceFileWith(partial, program));
    EXPECT_EQ("old", ReadWholeFile(program.CStr()));
    // Over an old file, and where there was none.
    WriteWholeFile(partial.CStr(), "new program");
    EXPECT_TRUE(ReplaceFileWith(partial, program));
    EXPECT_FALSE(FileExists(partial));
    EXPECT_EQ("new program", ReadWholeFile(program.CStr()));
    EXPECT_TRUE(RemoveFile(program));
    WriteWholeFile(partial.CStr(), "again");
    EXPECT_TRUE(ReplaceFileWith(partial, program));
    EXPECT_EQ("again", ReadWholeFile(program.CStr()));
}
