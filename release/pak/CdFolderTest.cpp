/*
 * Tests the CD folder from layout to check on real files in a temporary folder. The fixture stamps
 * a small manifest with checksums, lays out a CD from it and adds the programs a release brings,
 * so that a test starts from a CD that passes. The tests then read the result back, or damage the
 * CD and look for the problem that names the damage. The last two tests need no CD: they exchange
 * two small folders, in one step and in two, and read back which content stands under which name.
 */
#include "release/pak/CdFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "release/pak/Archive.h"
#include "release/pak/ManifestStamp.h"
#include "release/pak/TestProgram.h"

namespace fs = std::filesystem;

namespace {

// A product of four files, one of them packed, and the last line of its
// manifest without a line end, as Notepad saves it.
class CdFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout starts from an empty folder, so Setup.exe and the autorun files are added
        // after LayOutCd. Setup.exe must carry the stamped manifest, the same text the layout was
        // made from, since CheckCd takes its lines from there and wants a checksum on each FILE
        // line.
        fs::create_directories(dir.Path() / "product" / "Samples" / "Deep");
        WriteWholeFile(MemberPath(Product(), "Editor.exe"), "MZ editor");
        WriteWholeFile(MemberPath(Product(), "Samples\\Deep\\s.wav"), "a wave");
        WriteWholeFile(MemberPath(Product(), "QUORVEX.MPG"), "mpg bytes");
        WriteWholeFile(MemberPath(Product(), "Last.txt"), "the last line's file");
        WriteWholeFile(dir.File("manifest.txt"), "FILE=Editor.exe,1\r\nFILE=Samples\\Deep\\s.wav,0\r\n"
                                                 "FILE=QUORVEX.MPG\r\nKEY=PATH\r\nFILE=Last.txt,0");
        // Both an error and a reported problem stop the fixture here; a test would otherwise run
        // on a half-made CD and fail for another reason.
        std::vector<ManifestProblem> problems;
        std::string error;
        ASSERT_TRUE(StampManifest(dir.File("manifest.txt"), Product(), dir.File("stamped.txt"), problems, error))
            << error;
        ASSERT_TRUE(problems.empty());
        ASSERT_TRUE(LayOutCd(dir.File("stamped.txt"), Product(), Cd(), 1, error)) << error;
        WriteWholeFile(MemberPath(Cd(), "Setup.exe"), ImageBuilder().Build(ReadWholeFile(dir.File("stamped.txt"))));
        WriteWholeFile(MemberPath(Cd(), "autorun.exe"), "MZ");
        WriteWholeFile(MemberPath(Cd(), "autorun.inf"), "[autorun]\r\n");
    }

    std::string Product() const { return (dir.Path() / "product").string(); }
    std::string Cd() const { return (dir.Path() / "cd").string(); }

    // Expects the check itself to run and hands back what it found; the counts stay in summary for
    // the test to read.
    std::vector<std::string> Check()
    {
        std::vector<std::string> problems;
        std::string error;
        EXPECT_TRUE(CheckCd(Cd(), problems, summary, error)) << error;
        return problems;
    }

    TempDir dir;
    CdSummary summary;
};

}  // namespace

TEST_F(CdFolderTest, TheLayoutHoldsEveryLineTheLastOneIncluded)
{
    EXPECT_EQ("the last line's file", ReadWholeFile(MemberPath(Cd(), "Last.txt")));
    EXPECT_EQ("mpg bytes", ReadWholeFile(MemberPath(Cd(), "QUORVEX.MPG")));
    // The packed file must be on the CD as a member of Setup.pak and not a second time as a loose
    // file.
    EXPECT_FALSE(fs::exists(MemberPath(Cd(), "Editor.exe")));
    std::vector<MemberInfo> members;
    std::string error;
    ASSERT_TRUE(ListArchive(MemberPath(Cd(), "Setup.pak"), members, error)) << error;
    ASSERT_EQ(1u, members.size());
    EXPECT_EQ("Editor.exe", members[0].name);

    std::vector<std::string> problems = Check();
    // The message after << is evaluated only when the expectation fails, so problems[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(3, summary.plainFiles);
    EXPECT_EQ(1, summary.packedFiles);
    // The wizard's counts: the member's decoded length, Setup.exe with the
    // files always installed.
    EXPECT_EQ(9, summary.componentSizes[Editor]);
    EXPECT_EQ(6, summary.componentSizes[MediaFiles]);
    EXPECT_EQ(9, summary.componentSizes[MpegClip]);
    // 20 is the length of Last.txt's content. The two autorun files are on the CD but are not part
    // of this sum, as no FILE line installs them.
    EXPECT_EQ(static_cast<int64_t>(20 + fs::file_size(MemberPath(Cd(), "Setup.exe"))), summary.componentSizes[Common]);
    EXPECT_GT(summary.folderBytes, 0);
    std::vector<std::string> entries;
    EXPECT_TRUE(IsCdFolder(Cd(), entries));
}

TEST_F(CdFolderTest, WhatSetupWouldNotFindOrRefuseIsReported)
{
    // Each row damages the CD in one way and gives a piece of the message expected. The changed
    // wave keeps its length of 6 bytes ("A wave" for "a wave"), so that only its checksum can give
    // it away.
    const struct {
        const char* what;
        void (*damage)(const std::string& cd);
        const char* fragment;
    } cases[] = {
        {"a plain file gone", [](const std::string& cd) { fs::remove(MemberPath(cd, "Last.txt")); },
         "FILE Last.txt is not on the CD"},
        {"a plain file changed",
         [](const std::string& cd) { WriteWholeFile(MemberPath(cd, "Samples\\Deep\\s.wav"), "A wave"); },
         "the CD's file has"},
        {"the archive gone", [](const std::string& cd) { fs::remove(MemberPath(cd, "Setup.pak")); },
         "packed FILE Editor.exe"},
        {"a file no line names", [](const std::string& cd) { WriteWholeFile(MemberPath(cd, "extra.txt"), "x"); },
         "extra.txt is not part of the CD"},
#ifndef _WIN32
        {"a link", [](const std::string& cd) {
             // The file has to go first, since create_symlink does not replace an existing name.
             // The link leads to a file that exists beside it, so it is reported for being a link
             // and not for leading nowhere.
             fs::remove(MemberPath(cd, "QUORVEX.MPG"));
             fs::create_symlink("Last.txt", MemberPath(cd, "QUORVEX.MPG"));
         },
         "QUORVEX.MPG is a link"},
#endif
        {"the launcher gone", [](const std::string& cd) { fs::remove(MemberPath(cd, "autorun.exe")); },
         "autorun.exe is missing"},
    };
    for (const auto& c : cases) {
        TempDir copy;
        // A copy of the intact CD is kept for the length of one case, because the damage is done
        // in the folder that Check reads.
        fs::copy(Cd(), copy.Path() / "cd", fs::copy_options::recursive);
        c.damage(Cd());
        std::vector<std::string> problems = Check();
        ASSERT_FALSE(problems.empty()) << c.what;
        // One damage may bring several problems, so it is enough that one of them holds the
        // fragment.
        bool named = false;
        for (const std::string& p : problems)
            named = named || p.find(c.fragment) != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": " << problems[0];
        fs::remove_all(Cd());
        fs::copy(copy.Path() / "cd", Cd(), fs::copy_options::recursive);
        // Shows that the CD is whole again, so that the next case meets its own damage and nothing
        // left over from this one.
        ASSERT_TRUE(Check().empty()) << c.what;
    }
}

TEST_F(CdFolderTest, AManifestWithoutChecksumsIsNotACheckedCd)
{
    // The manifest before stamping has the same lines without checksums. Its four FILE lines give
    // four problems and the KEY line none; the last problem belongs to Last.txt, so they come in
    // the manifest's order.
    WriteWholeFile(MemberPath(Cd(), "Setup.exe"), ImageBuilder().Build(ReadWholeFile(dir.File("manifest.txt"))));
    std::vector<std::string> problems = Check();
    ASSERT_EQ(4u, problems.size());
    EXPECT_NE(std::string::npos, problems[3].find("FILE Last.txt carries no checksum")) << problems[3];
}

TEST_F(CdFolderTest, OnlyAFolderOfTheCommandsOwnIsACdFolder)
{
    std::vector<std::string> problems;
    // Samples itself belongs to the CD, being on the way to s.wav, but that does not cover another
    // file inside it.
    WriteWholeFile(MemberPath(Cd(), "Samples\\notes.txt"), "the engineer's notes");
    EXPECT_FALSE(IsCdFolder(Cd(), problems));
    ASSERT_EQ(1u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].find("Samples/notes.txt is not part of the CD")) << problems[0];
    // The same list is passed again. Its first entry must now speak of Setup.exe, so the line
    // about the notes may not be left in front of it.
    EXPECT_FALSE(IsCdFolder(Product(), problems));
    EXPECT_NE(std::string::npos, problems[0].find("Setup.exe")) << problems[0];
}

namespace {

// A new folder and an old one, at new and out, each with its file f.
void NewAndOld(TempDir& dir)
{
    fs::create_directories(dir.Path() / "new");
    fs::create_directories(dir.Path() / "out");
    WriteWholeFile(dir.File("new/f"), "new");
    WriteWholeFile(dir.File("out/f"), "old");
}

}  // namespace

TEST(ExchangeFoldersTest, TheTwoFoldersTradePlacesAndAnAbsentOneIsTaken)
{
    TempDir dir;
    NewAndOld(dir);
    // Starts as true, so that the expectation below shows that the call sets it to false.
    bool twoSteps = true;
    std::string error;
    ASSERT_TRUE(ExchangeFolders(dir.File("new"), dir.File("out"), twoSteps, error)) << error;
    EXPECT_EQ("new", ReadWholeFile(dir.File("out/f")));
    EXPECT_EQ("old", ReadWholeFile(dir.File("new/f")));
#if defined(__linux__)
    // The temporary folders of these hosts exchange in one step.
    EXPECT_FALSE(twoSteps);
#endif
    // After the exchange "new" holds the old folder, and that is what moves to "absent"; "new" is
    // then gone.
    ASSERT_TRUE(ExchangeFolders(dir.File("new"), dir.File("absent"), twoSteps, error)) << error;
    EXPECT_EQ("old", ReadWholeFile(dir.File("absent/f")));
    EXPECT_FALSE(fs::exists(dir.File("new")));
    // With nothing at "new" the call must fail and leave "out" as it was.
    EXPECT_FALSE(ExchangeFolders(dir.File("new"), dir.File("out"), twoSteps, error));
    EXPECT_EQ("new", ReadWholeFile(dir.File("out/f")));
}

TEST(ExchangeFoldersTest, TwoRenamesWhereTheSystemCannotExchangeKeepTheOldFolderAsideBetweenThem)
{
    TempDir dir;
    NewAndOld(dir);
    ExchangeOptions options;
    options.twoSteps = true;
    bool seen = false;
    // Looks at the folders between the two renames: "out" is missing, the old folder waits at
    // "new.old" and the new one has not moved yet.
    options.betweenRenames = [&] {
        seen = true;
        EXPECT_FALSE(fs::exists(dir.File("out")));
        EXPECT_EQ("old", ReadWholeFile(dir.File("new.old/f")));
        EXPECT_EQ("new", ReadWholeFile(dir.File("new/f")));
    };
    bool twoSteps = false;
    std::string error;
    ASSERT_TRUE(ExchangeFolders(dir.File("new"), dir.File("out"), twoSteps, error, options)) << error;
    // Without this the test would also pass if the callback, and the expectations in it, never
    // ran.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(twoSteps);
    EXPECT_EQ("new", ReadWholeFile(dir.File("out/f")));
    EXPECT_EQ("old", ReadWholeFile(dir.File("new/f")));
    EXPECT_FALSE(fs::exists(dir.File("new.old")));
}
