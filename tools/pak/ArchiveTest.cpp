#include "tools/pak/Archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "streams/ScrambleStream.h"
#include "tests/support/TempDir.h"
#include "tools/codec/Compressor.h"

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
    FileStream file(Str(Archive().c_str()));
    PackReader member(file, Str("QUORVEX.HTM"));
    ScrambleStream clear(member);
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
    EXPECT_EQ(0u, problems[0].find("Editor.exe"));

    std::string out = dir.File("out");
    EXPECT_FALSE(ExtractArchive(Archive(), {"Editor.exe"}, out, error));
    EXPECT_NE(std::string::npos, error.find("damaged"));
    EXPECT_FALSE(fs::exists(MemberPath(out, "Editor.exe")));
}

TEST_F(ArchiveTool, ExtractRefusesNamesLeavingTheOutputDirectory)
{
    // Hand-made archive whose member name climbs out.
    std::string evil = "..\\evil.txt";
    FileStream file(Str(Archive().c_str()));
    PackReader member(file, Str(evil.c_str()));
    ScrambleStream scrambled(member);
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
