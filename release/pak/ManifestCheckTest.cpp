/*
 * Runs CheckManifest over small manifests and a product tree made for the purpose, and pins which
 * problems it reports, on which manifest line and with which words. The fixture lays out the tree
 * and builds an archive from it before a test starts. The table tests append one line at a time to
 * the coherent manifest in good and expect exactly one problem, so a second complaint about the
 * same fault also fails them. Messages are matched by a fragment, which leaves the rest of their
 * wording free to change.
 */
#include "release/pak/ManifestCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/support/TempDir.h"
#include "release/pak/Archive.h"

namespace {

// GoogleTest makes a new fixture object for each test, so every test starts from its own dir
// member and a tree laid out anew.
class ManifestCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: folders first, then the files in them, then the archive, which takes
        // Editor.exe from this tree.
        std::filesystem::create_directories(dir.Path() / "product" / "Test");
        WriteWholeFile(MemberPath(Product(), "Editor.exe"), "MZ editor");
        WriteWholeFile(MemberPath(Product(), "Test\\a.txt"), "a");
        WriteWholeFile(MemberPath(Product(), "QUORVEX.MPG"), "mpg");
        std::string error;
        BuildOptions options;
        options.sourceDir = Product();
        // Editor.exe is the only member, so a line that marks another name as packed finds nothing
        // in the archive. A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(BuildArchive(Archive(), {"Editor.exe"}, options, error)) << error;
    }

    std::string Product() const { return (dir.Path() / "product").string(); }
    std::string Archive() const { return dir.File("Setup.pak"); }

    // The manifest checked with the archive, or before it is built.
    std::vector<ManifestProblem> Check(const std::string& text, bool withArchive = true)
    {
        WriteWholeFile(dir.File("manifest.txt"), text);
        std::vector<ManifestProblem> problems;
        std::string error;
        // An empty archive path tells CheckManifest that the archive is not built yet. The macro
        // is EXPECT and not ASSERT because GoogleTest's fatal assertions return without a value,
        // which does not compile in a function that returns one.
        EXPECT_TRUE(CheckManifest(dir.File("manifest.txt"), Product(), withArchive ? Archive() : "", problems, error))
            << error;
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

TEST_F(ManifestCheckTest, ACoherentManifestPasses)
{
    EXPECT_TRUE(Check(good).empty());
}

TEST_F(ManifestCheckTest, EachFaultIsReportedOnItsLine)
{
    // Each line must give one problem and no more, which also fixes where the check of a line
    // stops: Other.dat is not in the tree, but its bad packed flag is the only thing told, and the
    // 20-character packed name is told as too long and not also as missing. The entry "edi"
    // against EXT=EDI shows that duplicates are found with letter case ignored.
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
        {"FILE=Test\\a.txt,0", "named twice"},
        {"KEY=PATH", "named twice"},
        {"EXT=edi,again,Editor.exe", "named twice"},
        {"LINK=Quorvex Editor,,,Editor.exe,,,0", "named twice"},
        {"LINK=..\\Startup\\Evil,,,Editor.exe,,,0", "not a plain file name"},
        {"FILE=Test\\NUL.txt", "a name Windows cannot create"},
        {"FILE=Te|st.dat", "a name Windows cannot create"},
        {"FILE=Test\\a.txt.", "a name Windows cannot create"},
        {"LINK=Con,,,Editor.exe,,,0", "a name Windows cannot create"},
    };
    for (const auto& c : cases) {
        std::vector<ManifestProblem> problems = Check(std::string(good) + c.line + "\r\n");
        // Fatal, because the next lines read problems[0]; the first case with another count ends
        // the whole test.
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
    // QUORVEX.HTM is marked packed, yet with an empty archive path it is looked for, and told as
    // missing, in the tree. Editor.exe is packed too and passes because the tree has it.
    WriteWholeFile(dir.File("manifest.txt"), std::string(good) + "FILE=QUORVEX.HTM,1\r\n");
    std::vector<ManifestProblem> problems;
    std::string error;
    ASSERT_TRUE(CheckManifest(dir.File("manifest.txt"), Product(), "", problems, error)) << error;
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(11, problems[0].line);
    EXPECT_NE(std::string::npos, problems[0].message.find("missing from the product tree"));
}

// What the CD copy and Setup.pak would take differently from the check, or
// what Setup and the uninstaller would take as written: each refused with
// its own cause, on its line, and nothing else reported of it.
TEST_F(ManifestCheckTest, EachCauseOfARefusalIsNamed)
{
    namespace fs = std::filesystem;
    // Makes Docs as well as a folder whose name looks like a file's, so only its type can give it
    // away.
    fs::create_directories(dir.Path() / "product" / "Docs" / "Folder.txt");
    WriteWholeFile(MemberPath(Product(), "Docs\\Read.txt"), "read");
#ifndef _WIN32
    // Opening a FIFO for reading blocks until a writer comes, so a check that opened the file
    // before looking at its type would hang here.
    ASSERT_EQ(0, mkfifo(MemberPath(Product(), "Docs\\Pipe.txt").c_str(), 0644));
    // The link's target is relative to Docs and is never created; the message must show it as the
    // link spells it.
    fs::create_symlink("Gone.txt", MemberPath(Product(), "Docs\\Dangling.txt"));
#endif
    // A sparse file one MiB past Setup's 31-bit counts: refused by its
    // length alone, with a checksum that would otherwise be compared.
    {
        std::ofstream big(MemberPath(Product(), "Big.dat"), std::ios::binary);
    }
    // The size is 2147483648 + 1048576 = 2148532224 bytes, against a limit of 2147483647. The
    // stream above has to be closed first, as Windows may refuse to resize a file that is still
    // open.
    fs::resize_file(MemberPath(Product(), "Big.dat"), (uintmax_t(1) << 31) + (1 << 20));

    // withArchive is false for packed lines whose fault lies in the tree; with the archive given,
    // such a line is checked against the members instead. The last entries show that messages
    // spell a tab and bytes outside ASCII as \x escapes, so a blank or a stray byte in a name can
    // be seen in the report.
    const struct {
        const char* line;
        const char* fragment;
        bool withArchive = true;
    } cases[] = {
        {"FILE=Docs/Read.txt", "forward slash"},
        {"FILE=Docs\\read.TXT,0", "is Docs\\Read.txt in the product tree"},
        {"FILE=docs\\Read.txt,1", "letter case differs", false},
        {"FILE=Docs\\Folder.txt", "is a folder, not a file"},
#ifndef _WIN32
        {"FILE=Docs\\Pipe.txt", "is a FIFO"},
        {"FILE=Docs\\Dangling.txt", "symbolic link to Gone.txt, which does not exist"},
#endif
        {"FILE=Big.dat,0,00000000", "is 2,148,532,224 bytes: Setup counts a file's bytes in 31 bits, at most "
                                    "2,147,483,647"},
        {"FILE=Big.dat,1", "is 2,148,532,224 bytes", false},
        {"KEY=PATH2 ", "\"PATH2 \" has a blank at an end: the uninstaller deletes the value of exactly that name "
                       "and leaves \"PATH2\""},
        {"KEY= PATH2", "has a blank at an end"},
        {"EXT=XYZ ,X file,Editor.exe", "the extension \"XYZ \" has a blank at an end"},
        {"EXT=XYZ,X file ,Editor.exe", "the description \"X file \" has a blank"},
        {"EXT=XYZ,X file,,Editor.exe,\t2", "the icon index \"\\x092\" has a blank"},
        {"F\xC3\x8FLE=x", "unknown keyword \"F\\xC3\\x8FLE\""},
    };
    for (const auto& c : cases) {
        std::vector<ManifestProblem> problems = Check(std::string(good) + c.line + "\r\n", c.withArchive);
        // On a wrong count the second message is printed, since that is the one not expected.
        ASSERT_EQ(1u, problems.size()) << c.line << ": " << (problems.size() < 2 ? "" : problems[1].message);
        EXPECT_EQ(11, problems[0].line) << c.line;
        EXPECT_NE(std::string::npos, problems[0].message.find(c.fragment)) << c.line << ": " << problems[0].message;
    }
}

TEST_F(ManifestCheckTest, ANameTwiceInAnotherCaseIsBothADuplicateAndAMismatch)
{
    std::vector<ManifestProblem> problems = Check(std::string(good) + "FILE=test\\A.TXT\r\n");
    ASSERT_EQ(2u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].message.find("named twice")) << problems[0].message;
    EXPECT_NE(std::string::npos, problems[1].message.find("is Test\\a.txt in the product tree"))
        << problems[1].message;
}

TEST_F(ManifestCheckTest, AByteOrderMarkIsNamedAsSuch)
{
    std::vector<ManifestProblem> problems = Check(std::string("\xEF\xBB\xBF") + good);
    // The first line is lost to Setup, so what it installed is missing for
    // the two links and the type that use it.
    ASSERT_FALSE(problems.empty());
    // The number of problems is left open because of those that follow from the lost line; the
    // mark itself must come first.
    EXPECT_EQ(1, problems[0].line);
    EXPECT_NE(std::string::npos, problems[0].message.find("byte-order mark (\\xEF\\xBB\\xBF)"))
        << problems[0].message;
    // The mark makes the first keyword differ from FILE, but it must not be told a second time as
    // a keyword nobody knows.
    for (const ManifestProblem& p : problems)
        EXPECT_EQ(std::string::npos, p.message.find("unknown keyword")) << p.message;
}

// A file past Setup's counts is told before any file is read whole: the
// stale checksum of another line, found when every line is sound, is then
// not even looked at.
TEST_F(ManifestCheckTest, NoFileIsReadWholeBeforeEveryLineIsSound)
{
    WriteWholeFile(MemberPath(Product(), "Notes.txt"), "notes");
    {
        std::ofstream big(MemberPath(Product(), "Big.dat"), std::ios::binary);
    }
    std::filesystem::resize_file(MemberPath(Product(), "Big.dat"), (uintmax_t(1) << 31) + (1 << 20));
    const std::string stale = std::string(good) + "FILE=Notes.txt,0,00000000\r\n";
    std::vector<ManifestProblem> problems = Check(stale, false);
    // Establishes that the stale checksum is found when nothing else is wrong; without this, its
    // absence below would prove nothing.
    ASSERT_EQ(1u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].message.find("has the checksum 00000000")) << problems[0].message;
    problems = Check(stale + "FILE=Big.dat\r\n", false);
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(12, problems[0].line);
    EXPECT_NE(std::string::npos, problems[0].message.find("is 2,148,532,224 bytes")) << problems[0].message;
}

// A CD that also goes into an image: every name of a plain file's path
// must fit the image's Joliet names whole, counted in UTF-16 characters;
// a CD without an image is not held to it.
TEST_F(ManifestCheckTest, AnImageRefusesANameItsJolietTreeWouldCut)
{
    // Repeats a whole string and not a single char, because one of the units below is a character
    // of two bytes.
    auto repeat = [](const std::string& unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += unit;
        return s;
    };
#ifndef _WIN32
    const std::string e = "\xC3\xA9";  // one UTF-16 character in two bytes
#endif
    // With ".txt" adding four, 99 letters make 103 characters, the longest that passes, and 100
    // make 104. The accented names of 103 characters take 202 bytes, so a count in bytes would
    // refuse them. The limit holds for each name on its own: a folder of 103 and a file of 103
    // pass together, while a folder of 104 is refused even with a short file name in it.
    const struct {
        std::string path;
        const char* refused;  // the name and count the report gives, or null
    } cases[] = {
        {repeat("a", 99) + ".txt", nullptr},
        {repeat("b", 100) + ".txt", " is 104 characters long"},
#ifndef _WIN32
        // The Windows build makes the tree's files through the ANSI code
        // page, which spells these names otherwise.
        {repeat(e, 99) + ".txt", nullptr},
        {repeat(e, 100) + ".txt", " is 104 characters long"},
#endif
        {repeat("D", 104) + "\\a.txt", " is 104 characters long"},
        {repeat("D", 103) + "\\" + repeat("c", 99) + ".txt", nullptr},
        {"Test\\" + repeat("f", 116) + ".txt", "is 120 characters long: an image's Joliet names, which Windows "
                                               "reads, hold at most 103"},
    };
    for (const auto& c : cases) {
        std::filesystem::path file = MemberPath(Product(), c.path);
        // The cases with a long folder name need that folder before the file can be written.
        std::filesystem::create_directories(file.parent_path());
        WriteWholeFile(file.string(), "x");
        std::string manifest = std::string(good) + "FILE=" + c.path + "\r\n";
        // The same manifest without forImage must pass, so a problem found below can only come
        // from the image's limit.
        EXPECT_TRUE(Check(manifest).empty()) << c.path;
        WriteWholeFile(dir.File("manifest.txt"), manifest);
        std::vector<ManifestProblem> problems;
        std::string error;
        // Called directly because Check leaves forImage at its default of false.
        ASSERT_TRUE(CheckManifest(dir.File("manifest.txt"), Product(), Archive(), problems, error, true)) << error;
        if (c.refused == nullptr) {
            // GoogleTest evaluates the streamed message only on failure, and then problems is not
            // empty, so problems[0] exists.
            EXPECT_TRUE(problems.empty()) << c.path << ": " << problems[0].message;
            continue;
        }
        ASSERT_EQ(1u, problems.size()) << c.path;
        EXPECT_EQ(11, problems[0].line) << c.path;
        EXPECT_NE(std::string::npos, problems[0].message.find(c.refused)) << c.path << ": " << problems[0].message;
    }
}
