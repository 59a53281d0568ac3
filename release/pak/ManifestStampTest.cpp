/*
 * Runs StampManifest on small manifests and compares the written bytes whole, then hands its
 * output to CheckManifest to show that the two agree on the third field. Stamp writes the manifest
 * text and stamps it to a path the test chooses, which may be the manifest itself. Expected
 * checksums come from Hex, apart from one written out in full that pins the algorithm.
 */
#include "release/pak/ManifestStamp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Checksum.h"
#include "tests/support/TempDir.h"
#include "release/pak/Archive.h"

namespace fs = std::filesystem;

namespace {

class ManifestStampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.Path() / "product" / "Test");
        // "123456789" is the checksum's check value, e3069283.
        WriteWholeFile(MemberPath(Product(), "Editor.exe"), "123456789");
        WriteWholeFile(MemberPath(Product(), "Test\\a.txt"), "a");
        // An empty file, so that a checksum over no bytes is covered too.
        WriteWholeFile(MemberPath(Product(), "QUORVEX.MPG"), "");
    }

    std::string Product() const { return (dir.Path() / "product").string(); }
    std::string Manifest() const { return dir.File("manifest.txt"); }
    std::string Stamped() const { return dir.File("stamped.txt"); }
    std::string Archive() const { return dir.File("Setup.pak"); }

    // Works on bytes in memory with the functions of core/Checksum.h, so the expected value does
    // not depend on how StampManifest finds and reads files.
    static std::string Hex(const std::string& bytes)
    {
        char text[ChecksumTextLength + 1];
        FormatChecksum(UpdateChecksum(ChecksumStart, bytes.data(), bytes.size()), text);
        return text;
    }

    // Rewrites the manifest before each run, so a test may call it again after stamping in place.
    std::vector<ManifestProblem> Stamp(const std::string& text, const std::string& out)
    {
        WriteWholeFile(Manifest(), text);
        std::vector<ManifestProblem> problems;
        std::string error;
        EXPECT_TRUE(StampManifest(Manifest(), Product(), out, problems, error)) << error;
        return problems;
    }

    // An empty archive path has packed lines checked against the product tree.
    std::vector<ManifestProblem> Check(const std::string& manifest, const std::string& archive)
    {
        std::vector<ManifestProblem> problems;
        std::string error;
        EXPECT_TRUE(CheckManifest(manifest, Product(), archive, problems, error)) << error;
        return problems;
    }

    TempDir dir;
};

}  // namespace

TEST_F(ManifestStampTest, SetsTheThirdFieldOfFileLinesAndKeepsEveryOtherByte)
{
    const std::string a = Hex("a");
    const std::string none = Hex("");
    // Pairs of a line and what it must become. TEST\A.TXT is found as Test\a.txt but keeps the
    // manifest's spelling. The lines naming Nowhere.txt would give a problem if they were taken
    // for FILE records, so they also prove that only the exact keyword counts.
    const struct {
        const char* line;
        std::string stamped;
    } cases[] = {
        {"FILE=Editor.exe,1", "FILE=Editor.exe,1,e3069283"},
        {"FILE=Test\\a.txt", "FILE=Test\\a.txt,0," + a},
        {"FILE=Test\\a.txt,", "FILE=Test\\a.txt,," + a},
        {"FILE=TEST\\A.TXT,0,deadbeef", "FILE=TEST\\A.TXT,0," + a},
        {"FILE=QUORVEX.MPG,0,junk,extra,", "FILE=QUORVEX.MPG,0," + none + ",extra,"},
        {"FILE=QUORVEX.MPG,0,,", "FILE=QUORVEX.MPG,0," + none + ","},
        {"file=Nowhere.txt", "file=Nowhere.txt"},
        {" FILE=Nowhere.txt", " FILE=Nowhere.txt"},
        {"; FILE=Nowhere.txt", "; FILE=Nowhere.txt"},
        {"LINK=Quorvex Editor,,,Editor.exe,,,0", "LINK=Quorvex Editor,,,Editor.exe,,,0"},
        {"KEY=A,B", "KEY=A,B"},
        {"", ""},
    };
    // CR LF and LF line ends, a CR that belongs to its line, and a last line
    // without an end.
    std::string text = "KEY=CR\r\r\n", expected = text;
    int i = 0;
    for (const auto& c : cases) {
        // Even cases end in CR LF and odd ones in LF, so an end that was normalised instead of
        // copied would show.
        const char* end = i++ % 2 == 0 ? "\r\n" : "\n";
        text += std::string(c.line) + end;
        expected += c.stamped + end;
    }
    text += "FILE=Editor.exe,1";
    expected += "FILE=Editor.exe,1,e3069283";
    EXPECT_TRUE(Stamp(text, Stamped()).empty());
    // One comparison covers every line, its end and the order of lines; the manifest, being
    // another file than the output, must be unchanged.
    EXPECT_EQ(expected, ReadWholeFile(Stamped()));
    EXPECT_EQ(text, ReadWholeFile(Manifest()));
    EXPECT_FALSE(fs::exists(Stamped() + ".partial"));
}

TEST_F(ManifestStampTest, StampsInPlaceAndAgainToTheSameBytes)
{
    // The output path is the manifest itself, which has to be closed before the rename can replace
    // it on Windows.
    EXPECT_TRUE(Stamp("FILE=Editor.exe,1\r\nFILE=Test\\a.txt,0\r\n", Manifest()).empty());
    std::string once = ReadWholeFile(Manifest());
    EXPECT_EQ("FILE=Editor.exe,1,e3069283\r\nFILE=Test\\a.txt,0," + Hex("a") + "\r\n", once);
    // The second run must replace the third field, not add another one after it.
    EXPECT_TRUE(Stamp(once, Manifest()).empty());
    EXPECT_EQ(once, ReadWholeFile(Manifest()));
}

TEST_F(ManifestStampTest, AFileThatCannotBeStampedWritesNothing)
{
    // "Test" exists but is a folder, and only a regular file counts as found.
    // "..\product\Editor.exe" leads back to a file that exists, and is refused for leaving the
    // directory on the way.
    const struct {
        const char* line;
        const char* fragment;
    } cases[] = {
        {"FILE=Test\\missing.txt", "missing from the product tree"},
        {"FILE=Test", "missing from the product tree"},
        {"FILE=..\\product\\Editor.exe,0", "outside the install directory"},
        {"FILE=,1", "without a path"},
    };
    const std::string good = "FILE=Editor.exe,1\r\nKEY=PATH\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ManifestProblem> problems = Stamp(good + c.line + "\r\n", Stamped());
        ASSERT_EQ(1u, problems.size());
        EXPECT_EQ(3, problems[0].line);
        EXPECT_NE(std::string::npos, problems[0].message.find(c.fragment)) << problems[0].message;
        EXPECT_FALSE(fs::exists(Stamped()));
        EXPECT_FALSE(fs::exists(Stamped() + ".partial"));

        // In place, the manifest stays as it was.
        std::string before = good + c.line + "\r\n";
        EXPECT_EQ(1u, Stamp(before, Manifest()).size());
        EXPECT_EQ(before, ReadWholeFile(Manifest()));
    }
}

TEST_F(ManifestStampTest, CheckAcceptsWhatStampWroteAndReportsEachStaleOrMalformedChecksum)
{
    ASSERT_TRUE(Stamp("FILE=Editor.exe,1\r\nFILE=Test\\a.txt,0\r\nFILE=QUORVEX.MPG\r\n", Stamped()).empty());
    // Covers a packed line, a plain one and one that had no flag before stamping.
    EXPECT_TRUE(Check(Stamped(), "").empty());
    std::string stamped = ReadWholeFile(Stamped());

    // A file changed after stamping, before the archive exists: the tree
    // is checked for packed lines too.
    WriteWholeFile(MemberPath(Product(), "Editor.exe"), "123456780");
    WriteWholeFile(MemberPath(Product(), "Test\\a.txt"), "b");
    std::vector<ManifestProblem> problems = Check(Stamped(), "");
    ASSERT_EQ(2u, problems.size());
    EXPECT_EQ(1, problems[0].line);
    EXPECT_NE(std::string::npos, problems[0].message.find("has the checksum e3069283")) << problems[0].message;
    EXPECT_NE(std::string::npos, problems[0].message.find(", the file ")) << problems[0].message;
    EXPECT_NE(std::string::npos, problems[0].message.find(" has " + Hex("123456780"))) << problems[0].message;
    EXPECT_EQ(2, problems[1].line);

    // With the archive, the packed line is checked against the member's
    // decoded bytes, whatever the tree now holds.
    WriteWholeFile(MemberPath(Product(), "Test\\a.txt"), "a");
    std::string error;
    BuildOptions options;
    options.sourceDir = Product();
    ASSERT_TRUE(BuildArchive(Archive(), {"Editor.exe"}, options, error)) << error;
    problems = Check(Stamped(), Archive());
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(1, problems[0].line);
    EXPECT_NE(std::string::npos, problems[0].message.find("its member in")) << problems[0].message;
    WriteWholeFile(MemberPath(Product(), "Editor.exe"), "123456789");
    // The tree file alone would not do: the archive must be built again before its member matches
    // the stamped checksum.
    ASSERT_TRUE(BuildArchive(Archive(), {"Editor.exe"}, options, error)) << error;
    EXPECT_TRUE(Check(Stamped(), Archive()).empty());

    // Malformed third fields: reported, and the line is not otherwise
    // faulted.
    for (const char* field : {"E3069283", "e306928", "", "e3069283 ", "0xe30692"}) {
        SCOPED_TRACE(field);
        WriteWholeFile(Manifest(), stamped + "FILE=Test\\a.txt,0," + field + "\r\n");
        problems = Check(Manifest(), "");
        ASSERT_EQ(2u, problems.size());
        EXPECT_EQ(4, problems[0].line);
        EXPECT_NE(std::string::npos, problems[0].message.find("named twice")) << problems[0].message;
        EXPECT_EQ(4, problems[1].line);
        EXPECT_NE(std::string::npos, problems[1].message.find("not eight lowercase hexadecimal digits"))
            << problems[1].message;
    }
}
