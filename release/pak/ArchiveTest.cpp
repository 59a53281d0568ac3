#include "release/pak/Archive.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "streams/Scramble.h"
#include "streams/ScrambleStream.h"
#include "tests/support/TempDir.h"
#include "release/codec/Compressor.h"

namespace fs = std::filesystem;

namespace {

std::string TextLike(size_t n, unsigned seed)
{
    static const char* words[] = {"setup ", "install ", "Quorvex ", "media ", "clip ", "\r\n", "directory ", "42 "};
    std::string s;
    unsigned x = seed;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 8];
    }
    s.resize(n);
    return s;
}

class ArchiveTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.Path() / "src" / "Docs");
        files = {
            {"Editor.exe", TextLike(70000, 1)},
            {"QUORVEX.HTM", TextLike(3000, 2)},
            {"Docs\\Read.txt", TextLike(5, 3)},
            {"empty.bin", ""},
        };
        for (const auto& f : files)
            WriteWholeFile(MemberPath(Src(), f.first), f.second);
    }

    std::string Src() const { return (dir.Path() / "src").string(); }
    std::string Archive() const { return dir.File("Setup.pak"); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& f : files)
            names.push_back(f.first);
        return names;
    }
    bool Build(const std::vector<std::string>& names, std::string& error, const std::string& prefix = "")
    {
        BuildOptions options;
        options.sourceDir = Src();
        options.prefixExe = prefix;
        return BuildArchive(Archive(), names, options, error);
    }

    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files;
};

}  // namespace

TEST_F(ArchiveTool, BuildListExtractVerifyRoundTrip)
{
    std::string error;
    ASSERT_TRUE(Build(Names(), error)) << error;
    EXPECT_FALSE(fs::exists(Archive() + ".partial"));

    std::vector<MemberInfo> members;
    ASSERT_TRUE(ListArchive(Archive(), members, error)) << error;
    ASSERT_EQ(files.size(), members.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].first, members[i].name);
        EXPECT_EQ(files[i].second.size(), members[i].originalSize);
    }
    // Text compresses; the stored size includes the 4-byte length.
    EXPECT_LT(members[0].storedSize, members[0].originalSize / 2);
    EXPECT_EQ(4u, members[3].storedSize);

    std::vector<std::string> problems;
    ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
    EXPECT_TRUE(problems.empty());

    std::string out = dir.File("out");
    ASSERT_TRUE(ExtractArchive(Archive(), {}, out, error)) << error;
    for (const auto& f : files)
        EXPECT_EQ(f.second, ReadWholeFile(MemberPath(out, f.first))) << f.first;

    std::string one = dir.File("one");
    ASSERT_TRUE(ExtractArchive(Archive(), {"QUORVEX.HTM"}, one, error)) << error;
    EXPECT_TRUE(fs::exists(MemberPath(one, "QUORVEX.HTM")));
    EXPECT_FALSE(fs::exists(MemberPath(one, "Editor.exe")));
    EXPECT_FALSE(ExtractArchive(Archive(), {"missing"}, one, error));
}

TEST_F(ArchiveTool, MembersAreStoredCompressedThenScrambled)
{
    std::string error;
    ASSERT_TRUE(Build({"QUORVEX.HTM"}, error)) << error;
    ScrambleStream clear(std::make_unique<PackReader>(std::make_unique<FileStream>(Str(Archive().c_str())),
                                                      Str("QUORVEX.HTM")));
    ASSERT_TRUE(clear.OpenRead());
    std::vector<unsigned char> stored(static_cast<size_t>(clear.Length()));
    ASSERT_EQ(clear.Length(), clear.Read(stored.data(), clear.Length()));
    const std::string& original = files[1].second;
    std::vector<unsigned char> expected =
        Compress(reinterpret_cast<const unsigned char*>(original.data()), original.size());
    EXPECT_EQ(expected, stored);
}

TEST_F(ArchiveTool, RefusesNamesThatCannotBeStored)
{
    WriteWholeFile(dir.File("src/ABCDEFGHIJKLMNOPQ"), "x");
    WriteWholeFile(dir.File("src/ABCDEFGHIJKLMNOP"), "y");
    const struct {
        std::vector<std::string> names;
        const char* fragment;
    } cases[] = {
        {{"ABCDEFGHIJKLMNOPQ"}, "17 bytes"},
        {{"Editor.exe", "Editor.exe"}, "twice"},
        {{"..\\Editor.exe"}, "relative"},
        {{""}, "empty"},
        {{"missing.dat"}, "cannot read"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Build(c.names, error));
        EXPECT_NE(std::string::npos, error.find(c.fragment)) << error;
        EXPECT_FALSE(fs::exists(Archive()));
        EXPECT_FALSE(fs::exists(Archive() + ".partial"));
    }
    std::string error;
    EXPECT_TRUE(Build({"ABCDEFGHIJKLMNOP"}, error)) << error;
}

TEST_F(ArchiveTool, FailedBuildKeepsThePreviousArchive)
{
    std::string error;
    ASSERT_TRUE(Build({"Editor.exe"}, error)) << error;
    std::string before = ReadWholeFile(Archive());
    EXPECT_FALSE(Build({"Editor.exe", "gone.txt"}, error));
    EXPECT_EQ(before, ReadWholeFile(Archive()));
    EXPECT_FALSE(fs::exists(Archive() + ".partial"));
}

TEST_F(ArchiveTool, ArchiveBehindAnExecutable)
{
    std::string exe = dir.File("stub.exe");
    std::string stub = "MZ" + std::string(510, '\x01');
    WriteWholeFile(exe, stub);
    std::string error;
    ASSERT_TRUE(Build(Names(), error, exe)) << error;
    EXPECT_EQ(stub, ReadWholeFile(Archive()).substr(0, stub.size()));
    std::vector<std::string> problems;
    ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
    EXPECT_TRUE(problems.empty());
    std::string out = dir.File("out");
    ASSERT_TRUE(ExtractArchive(Archive(), {"Editor.exe"}, out, error)) << error;
    EXPECT_EQ(files[0].second, ReadWholeFile(MemberPath(out, "Editor.exe")));

    WriteWholeFile(exe, "not an executable");
    EXPECT_FALSE(Build(Names(), error, exe));
}

TEST_F(ArchiveTool, DamagedMemberIsReportedAndNotExtracted)
{
    std::string error;
    ASSERT_TRUE(Build({"Editor.exe", "QUORVEX.HTM"}, error)) << error;
    // Cut the first member short by 100 bytes in the directory.
    std::string bytes = ReadWholeFile(Archive());
    uint32_t dirOffset = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8 |
                         static_cast<unsigned char>(bytes[10]) << 16 |
                         static_cast<uint32_t>(static_cast<unsigned char>(bytes[11])) << 24;
    size_t sizeField = dirOffset + 20;
    uint32_t size = static_cast<unsigned char>(bytes[sizeField]) | static_cast<unsigned char>(bytes[sizeField + 1]) << 8 |
                    static_cast<unsigned char>(bytes[sizeField + 2]) << 16;
    size -= 100;
    for (int i = 0; i < 4; ++i)
        bytes[sizeField + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    WriteWholeFile(Archive(), bytes);

    std::vector<std::string> problems;
    ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(0u, problems[0].find("member Editor.exe is damaged")) << problems[0];

    std::string out = dir.File("out");
    EXPECT_FALSE(ExtractArchive(Archive(), {"Editor.exe"}, out, error));
    EXPECT_NE(std::string::npos, error.find("damaged"));
    EXPECT_FALSE(fs::exists(MemberPath(out, "Editor.exe")));
}

TEST_F(ArchiveTool, ExtractRefusesNamesLeavingTheOutputDirectory)
{
    // Hand-made archive whose member name climbs out.
    std::string evil = "..\\evil.txt";
    ScrambleStream scrambled(
        std::make_unique<PackReader>(std::make_unique<FileStream>(Str(Archive().c_str())), Str(evil.c_str())));
    ASSERT_TRUE(scrambled.OpenWrite());
    std::vector<unsigned char> stored = Compress(reinterpret_cast<const unsigned char*>("boo"), 3);
    ASSERT_EQ(static_cast<int>(stored.size()), scrambled.Write(stored.data(), static_cast<int>(stored.size())));
    ASSERT_TRUE(scrambled.Close());

    std::string error;
    std::string out = dir.File("out");
    EXPECT_FALSE(ExtractArchive(Archive(), {}, out, error));
    EXPECT_NE(std::string::npos, error.find("leave"));
    EXPECT_FALSE(fs::exists(dir.File("evil.txt")));
}

namespace {

struct RawEntry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};

// A plain archive written byte by byte, so that its directory can say what
// the tool would never write: each file compressed and scrambled, then the
// directory.
std::string RawArchive(const std::vector<std::pair<std::string, std::string>>& members,
                       std::vector<RawEntry>* entries = nullptr)
{
    std::string bytes(PackHeaderSize, '\0');
    std::vector<RawEntry> directory;
    for (const auto& m : members) {
        std::vector<unsigned char> stored =
            Compress(reinterpret_cast<const unsigned char*>(m.second.data()), m.second.size());
        directory.push_back({m.first, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(stored.size())});
        for (unsigned char b : stored)
            bytes += static_cast<char>(ScrambleByte(b));
    }
    PackHeader header;
    header.count = static_cast<uint16_t>(directory.size());
    header.dirOffset = static_cast<uint32_t>(bytes.size());
    unsigned char raw[PackEntrySize];
    for (const RawEntry& e : directory) {
        PackEntry entry;
        memcpy(entry.name, e.name.data(), std::min<size_t>(e.name.size(), PackNameSize));
        entry.offset = e.offset;
        entry.size = e.size;
        EncodePackEntry(entry, raw);
        bytes.append(reinterpret_cast<const char*>(raw), PackEntrySize);
    }
    EncodePackHeader(header, raw);
    bytes.replace(0, PackHeaderSize, reinterpret_cast<const char*>(raw), PackHeaderSize);
    if (entries != nullptr)
        *entries = directory;
    return bytes;
}

void PutU32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool IsEmptyOrAbsent(const std::string& dir)
{
    std::error_code ec;
    return !fs::exists(dir) || fs::is_empty(dir, ec);
}

}  // namespace

// Entries whose data lie outside the archive, or whose offset and size
// overflow 32 bits, and a header whose directory offset points into the
// members: list, verify and extract each report damage.
TEST_F(ArchiveTool, EntriesOutsideTheArchiveAreDamageEverywhere)
{
    std::vector<RawEntry> entries;
    const std::string good = RawArchive({{"Editor.exe", files[0].second}, {"QUORVEX.HTM", files[1].second}}, &entries);
    const size_t directory = good.size() - 2 * PackEntrySize;
    const size_t second = directory + PackEntrySize;
    const struct {
        const char* what;
        size_t field;  // offset of a u32 to patch in the archive
        uint32_t value;
    } cases[] = {
        {"size 0xFFFFFFFF", second + 20, 0xFFFFFFFFu},
        {"offset 0xFFFFFFF0", second + 16, 0xFFFFFFF0u},
        {"one byte past the end", second + 20, static_cast<uint32_t>(good.size()) - entries[1].offset + 1},
        {"directory offset 12", 8, 12u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        PutU32(bytes, c.field, c.value);
        WriteWholeFile(Archive(), bytes);
        std::string error;

        std::vector<MemberInfo> members;
        ASSERT_TRUE(ListArchive(Archive(), members, error)) << error;
        ASSERT_EQ(2u, members.size());
        int damaged = 0;
        for (const MemberInfo& m : members)
            damaged += m.damage.empty() ? 0 : 1;
        EXPECT_GE(damaged, 1);

        std::vector<std::string> problems;
        ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
        EXPECT_GE(problems.size(), 1u);
        for (const std::string& p : problems)
            EXPECT_NE(std::string::npos, p.find("damaged")) << p;

        std::string out = dir.File("out");
        EXPECT_FALSE(ExtractArchive(Archive(), {}, out, error));
        EXPECT_NE(std::string::npos, error.find("damaged")) << error;
        EXPECT_TRUE(IsEmptyOrAbsent(out));
    }
}

TEST_F(ArchiveTool, ListShowsEachEntrysOwnSizeWhenANameIsTwice)
{
    WriteWholeFile(Archive(), RawArchive({{"Editor.exe", "first, longer"}, {"Editor.exe", "second"}}));
    std::vector<MemberInfo> members;
    std::string error;
    ASSERT_TRUE(ListArchive(Archive(), members, error)) << error;
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ(13u, members[0].originalSize);
    EXPECT_EQ(6u, members[1].originalSize);
    EXPECT_TRUE(members[0].damage.empty() && members[1].damage.empty());

    std::vector<std::string> problems;
    ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
    ASSERT_EQ(1u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].find("named twice")) << problems[0];
}

TEST(PadToWidth, CountsCharactersNotBytes)
{
    const struct {
        std::string text;
        size_t width;
        const char* padded;
    } cases[] = {
        {"Editor.exe", 16, "Editor.exe      "},
        {"Ωμέγα.txt", 16, "Ωμέγα.txt       "},  // Greek, 2 bytes each
        {"日本", 4, "日本  "},  // Japanese, 3 bytes each
        {"Łódź", 6, "Łódź  "},  // Polish
        {"🎉 x", 4, "🎉 x "},  // an emoji, 4 bytes
        {"caf\xe9", 6, "caf\xe9  "},  // a byte of no sequence counts as one
        {"\xe6\x97", 4, "\xe6\x97  "},  // so does each byte of a cut sequence
        {"a\\x1B[2Jb", 12, "a\\x1B[2Jb   "},  // an escape counts as the characters printed
        {"", 3, "   "},
        {"exactly sixteen!", 16, "exactly sixteen!"},
        {"Ω longer than the width", 4, "Ω longer than the width"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.padded, PadToWidth(c.text, c.width)) << c.text;
}

TEST_F(ArchiveTool, NamesArePrintedWithControlBytesEscaped)
{
    const struct {
        std::string name;
        const char* printed;
    } cases[] = {
        {"Docs\\Read.txt", "Docs\\Read.txt"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"x\r\ny", "x\\x0D\\x0Ay"},
        {std::string("n\0t", 3), "n\\x00t"},
        {"del\x7f", "del\\x7F"},
        {"caf\xe9", "caf\xe9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.printed, PrintableName(c.name));

    // A damaged member's name in the report comes escaped too.
    std::vector<RawEntry> entries;
    std::string bytes = RawArchive({{"evil\x1b]0;x\x07", "boo"}}, &entries);
    PutU32(bytes, bytes.size() - PackEntrySize + 20, 0xFFFFFFFFu);
    WriteWholeFile(Archive(), bytes);
    std::vector<std::string> problems;
    std::string error;
    ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(0u, problems[0].find("member evil\\x1B]0;x\\x07 is damaged")) << problems[0];
}

TEST_F(ArchiveTool, BuildRefusesToReplaceAFileThatIsNotAPlainArchive)
{
    std::string program = "MZ a program\r\n";
    std::string error;
    for (const std::string& before : {program, std::string(""), std::string("BRNPA")}) {
        WriteWholeFile(Archive(), before);
        EXPECT_FALSE(Build({"Editor.exe"}, error));
        EXPECT_NE(std::string::npos, error.find("not an archive")) << error;
        EXPECT_EQ(before, ReadWholeFile(Archive()));
    }
    // An archive behind a program is not a plain archive either.
    std::string exe = dir.File("stub.exe");
    WriteWholeFile(exe, program);
    ASSERT_TRUE(Build({"Editor.exe"}, error, exe)) << error;
    std::string behind = ReadWholeFile(Archive());
    EXPECT_FALSE(Build({"QUORVEX.HTM"}, error));
    EXPECT_EQ(behind, ReadWholeFile(Archive()));
    // With --prefix, or onto a plain archive, the file is replaced.
    ASSERT_TRUE(Build({"QUORVEX.HTM"}, error, exe)) << error;
    fs::remove(Archive());
    ASSERT_TRUE(Build({"Editor.exe"}, error)) << error;
    ASSERT_TRUE(Build({"QUORVEX.HTM"}, error)) << error;
    std::vector<MemberInfo> members;
    ASSERT_TRUE(ListArchive(Archive(), members, error)) << error;
    ASSERT_EQ(1u, members.size());
    EXPECT_EQ("QUORVEX.HTM", members[0].name);
}

#ifndef _WIN32

// Links already in the output folder, made for real; the victims stand
// outside it and must survive every case.
TEST_F(ArchiveTool, ExtractNeverWritesThroughALink)
{
    std::string error;
    ASSERT_TRUE(Build(Names(), error)) << error;
    const std::string victim = dir.File("victim.txt");
    const std::string victimText = "the victim's own bytes";
    const fs::path outside = dir.Path() / "outside";
    const fs::path out = dir.Path() / "out";
    const struct {
        const char* what;
        const char* link;  // below out
        fs::path target;
        bool extracts;
    } cases[] = {
        {"file link at a member's name", "Editor.exe", "../victim.txt", true},
        {"absolute file link", "QUORVEX.HTM", victim, true},
        {"link at the name written beside", "Editor.exe.pak-partial", "../victim.txt", true},
        {"relative directory link", "Docs", "../outside", false},
        {"absolute directory link", "Docs", outside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::remove_all(outside);
        fs::create_directories(out);
        fs::create_directories(outside);
        WriteWholeFile(victim, victimText);
        if (c.target == "../outside" || c.target == outside)
            fs::create_directory_symlink(c.target, out / c.link);
        else
            fs::create_symlink(c.target, out / c.link);

        EXPECT_EQ(c.extracts, ExtractArchive(Archive(), {}, out.string(), error)) << error;
        EXPECT_EQ(victimText, ReadWholeFile(victim));
        EXPECT_TRUE(fs::is_empty(outside));
        if (c.extracts) {
            for (const auto& f : files) {
                fs::path path = MemberPath(out.string(), f.first);
                EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path))) << f.first;
                EXPECT_EQ(f.second, ReadWholeFile(path.string())) << f.first;
            }
        } else {
            EXPECT_NE(std::string::npos, error.find("is a link")) << error;
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out / c.link)));
        }
        for (const auto& entry : fs::recursive_directory_iterator(out))
            EXPECT_EQ(std::string::npos, entry.path().string().find(".pak-partial")) << entry.path();
    }
}

// A member damaged in the middle of its data, extracted onto a link and
// onto an older file: the error, and both left exactly as they were.
TEST_F(ArchiveTool, DamagedMemberLeavesLinksAndOlderFilesAsTheyWere)
{
    std::vector<RawEntry> entries;
    std::string bytes = RawArchive({{"Editor.exe", files[0].second}, {"QUORVEX.HTM", files[1].second}}, &entries);
    // 64 bytes in the middle of the first member overwritten: the items
    // after them no longer end where the recorded length says.
    size_t middle = entries[0].offset + entries[0].size / 2;
    bytes.replace(middle, 64, std::string(64, static_cast<char>(ScrambleByte(0))));
    WriteWholeFile(Archive(), bytes);
    std::vector<std::string> problems;
    std::string error;
    ASSERT_TRUE(VerifyArchive(Archive(), problems, error)) << error;
    ASSERT_EQ(1u, problems.size());

    const std::string victim = dir.File("victim.txt");
    const std::string victimText(5000, 'v');
    const fs::path out = dir.Path() / "out";
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "onto a link" : "onto an older file");
        fs::remove_all(out);
        fs::create_directories(out);
        WriteWholeFile(victim, victimText);
        if (link)
            fs::create_symlink(victim, out / "Editor.exe");
        else
            WriteWholeFile((out / "Editor.exe").string(), victimText);
        EXPECT_FALSE(ExtractArchive(Archive(), {"Editor.exe"}, out.string(), error));
        EXPECT_NE(std::string::npos, error.find("damaged")) << error;
        EXPECT_EQ(link, fs::is_symlink(fs::symlink_status(out / "Editor.exe")));
        EXPECT_EQ(victimText, ReadWholeFile((out / "Editor.exe").string()));
        EXPECT_EQ(victimText, ReadWholeFile(victim));
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / "Editor.exe.pak-partial")));
    }
}

#endif
