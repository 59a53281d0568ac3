#include "tools/pak/ManifestCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tools/pak/Archive.h"

namespace {

class ManifestCheckTest : public ::testing::Test {
protected:
    // Editor.exe is the archive's one member, matching the packed flag 1 it has in good; the other
    // two files are plain. It stays in the tree as well, which is what lets good pass before an
    // archive exists.
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() / "product" / "Test");
        WriteWholeFile(MemberPath(Product(), "Editor.exe"), "MZ editor");
        WriteWholeFile(MemberPath(Product(), "Test\\a.txt"), "a");
        WriteWholeFile(MemberPath(Product(), "QUORVEX.MPG"), "mpg");
        std::string error;
        BuildOptions options;
        options.sourceDir = Product();
        // After a fatal failure in SetUp gtest skips the test body, so no test runs without its
        // archive.
        ASSERT_TRUE(BuildArchive(Archive(), {"Editor.exe"}, options, error)) << error;
    }

    std::string Product() const { return (dir.Path() / "product").string(); }
    std::string Archive() const { return dir.File("Setup.pak"); }

    std::vector<ManifestProblem> Check(const std::string& text)
    {
        WriteWholeFile(dir.File("manifest.txt"), text);
        std::vector<ManifestProblem> problems;
        std::string error;
        EXPECT_TRUE(CheckManifest(dir.File("manifest.txt"), Product(), Archive(), problems, error)) << error;
        return problems;
    }

    TempDir dir;
};

const char good[] =
    "FILE=Editor.exe,1\r\n"
    "FILE=Test\\a.txt\r\n"
    "FILE=QUORVEX.MPG,0\r\n"
    "; a comment\r\n"
    "\r\n"
    "KEY=PATH\r\n"
    "EXT=EDI,Quorvex database,Editor.exe\r\n"
    "EXT=SET,Quorvex preset,,Uninstall.exe,2\r\n"
    "LINK=Quorvex Editor,,,Editor.exe,,,0\r\n"
    "LINK=Quorvex,,1,Editor.exe,,,0\r\n";

}  // namespace

// The baseline for the other tests: with good at zero problems, a count of one after a line is
// added belongs to that line.
TEST_F(ManifestCheckTest, ACoherentManifestPasses)
{
    EXPECT_TRUE(Check(good).empty());
}

TEST_F(ManifestCheckTest, EachFaultIsReportedOnItsLine)
{
    const struct {
        const char* line;
        const char* fragment;
    } cases[] = {
        {"file=Editor.exe,1", "not exactly FILE"},
        {"FILE =Editor.exe,1", "not exactly FILE"},
        {" KEY=PATH2", "not exactly KEY"},
        {"COPY=x", "unknown keyword"},
        {"just some words", "no \"=\""},
        {"FILE=Test\\missing.txt", "missing from the product tree"},
        {"FILE=QUORVEX.HTM,1", "missing from"},
        {"FILE=A_very_long_name.exe,1", "at most 16"},
        {"FILE=Other.dat,2", "packed flag \"2\""},
        {"FILE=Other.dat,yes", "packed flag \"yes\""},
        {"FILE=..\\..\\Windows\\win.ini", "outside the install directory"},
        {"FILE=C:\\boot.ini", "outside the install directory"},
        {"LINK=Broken,,,Nowhere.exe,,,0", "installed by no FILE line"},
        {"LINK=Icon,,,Editor.exe,,Gone.ico,0", "LINK icon Gone.ico"},
        {"EXT=XYZ,X file,Viewer.exe", "EXT opener Viewer.exe"},
        {"FILE=test\\A.TXT", "named twice"},
        {"KEY=PATH", "named twice"},
        {"EXT=edi,again,Editor.exe", "named twice"},
        {"LINK=Quorvex Editor,,,Editor.exe,,,0", "named twice"},
        {"LINK=..\\Startup\\Evil,,,Editor.exe,,,0", "not a plain file name"},
    };
    for (const auto& c : cases) {
        std::vector<ManifestProblem> problems = Check(std::string(good) + c.line + "\r\n");
        ASSERT_EQ(1u, problems.size()) << c.line;
        EXPECT_EQ(11, problems[0].line) << c.line;
        EXPECT_NE(std::string::npos, problems[0].message.find(c.fragment)) << c.line << ": " << problems[0].message;
    }
}

TEST_F(ManifestCheckTest, AMissingArchiveIsReported)
{
    std::filesystem::remove(Archive());
    std::vector<ManifestProblem> problems = Check(good);
    ASSERT_EQ(2u, problems.size());
    EXPECT_EQ(0, problems[0].line);
    EXPECT_EQ(1, problems[1].line);
}

TEST_F(ManifestCheckTest, BeforeTheArchiveExistsPackedFilesComeFromTheTree)
{
    WriteWholeFile(dir.File("manifest.txt"), std::string(good) + "FILE=QUORVEX.HTM,1\r\n");
    std::vector<ManifestProblem> problems;
    std::string error;
    ASSERT_TRUE(CheckManifest(dir.File("manifest.txt"), Product(), "", problems, error)) << error;
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(11, problems[0].line);
    EXPECT_NE(std::string::npos, problems[0].message.find("missing from the product tree"));
}
