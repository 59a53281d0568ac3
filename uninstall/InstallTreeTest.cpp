// The uninstaller's deletion of the logged files on real files under Wine:
// many at a time, each judged by what it reaches.
#include "uninstall/InstallTree.h"

#include <gtest/gtest.h>

#include <string>

#include "system/Paths.h"
#include "tests/support/HostLink.h"
#include "tests/support/TempDir.h"

namespace {

// Folders of many files, more than one worker's run each, beside entries
// the deletion must pass over:
//   inst\F0 .. inst\F2, 150 files each     the install's files
//   inst\F1\OutLink.txt -> ../../out/Victim.txt   a file link out of the tree
//   inst\F1\Same.txt -> Kept.txt           a file link to a file of the tree
//   inst\F1\Kept.txt                       its target, not logged
//   inst\Linked -> ../out                  a directory link out of the tree
//   out\Victim.txt
constexpr int Folders = 3;
constexpr int FilesPerFolder = 150;

class ManyFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (UnixPath(temp.Path().string()).empty())
            GTEST_SKIP() << "host links need Wine";
        ASSERT_TRUE(CreateDirectoryTree(temp.File("out").c_str()));
        WriteWholeFile(temp.File("out\\Victim.txt"), "victim");
        for (int f = 0; f < Folders; ++f) {
            std::string folder = "F" + std::to_string(f);
            ASSERT_TRUE(CreateDirectoryTree(temp.File("inst\\" + folder).c_str()));
            for (int i = 0; i < FilesPerFolder; ++i) {
                std::string file = folder + "\\" + std::to_string(i) + ".dat";
                WriteWholeFile(temp.File("inst\\" + file), file);
                Log(file);
            }
        }
        WriteWholeFile(temp.File("inst\\F1\\Kept.txt"), "kept");
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\F1\\OutLink.txt"), "../../out/Victim.txt"));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\F1\\Same.txt"), "Kept.txt"));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\Linked"), "../out"));
        for (const char* passedOver : {"F1\\OutLink.txt", "F1\\Same.txt", "Linked\\Victim.txt", "..\\out\\Victim.txt",
                                       "F2\\Missing.dat", "F0"})
            Log(passedOver);
    }
    void TearDown() override { EXPECT_TRUE(RemoveHostTree(temp.Path().string())); }

    void Log(const std::string& relative)
    {
        FileEntry entry;
        entry.path = Str(relative.c_str());
        files.Append(entry);
    }
    bool Present(const std::string& file) const
    {
        return GetFileAttributesA(temp.File(file).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    TempDir temp;
    DynArray<FileEntry> files;
};

}  // namespace

TEST_F(ManyFiles, RemovesEveryFileOfTheTreeAndNothingReachedThroughALink)
{
    InstallTree tree(Str(temp.File("inst").c_str()));

    EXPECT_EQ(Folders * FilesPerFolder, tree.RemoveFiles(files));

    for (int f = 0; f < Folders; ++f) {
        for (int i = 0; i < FilesPerFolder; ++i) {
            std::string file = "inst\\F" + std::to_string(f) + "\\" + std::to_string(i) + ".dat";
            EXPECT_FALSE(Present(file)) << file;
        }
    }
    EXPECT_EQ("victim", ReadWholeFile(temp.File("out\\Victim.txt")));
    EXPECT_EQ("kept", ReadWholeFile(temp.File("inst\\F1\\Kept.txt")));
    EXPECT_TRUE(IsLink(temp.File("inst\\F1\\OutLink.txt").c_str()));
    EXPECT_TRUE(IsLink(temp.File("inst\\F1\\Same.txt").c_str()));
    EXPECT_TRUE(Present("inst\\F0"));
}

TEST_F(ManyFiles, ASecondRunFindsNothingLeftToRemove)
{
    InstallTree tree(Str(temp.File("inst").c_str()));
    ASSERT_EQ(Folders * FilesPerFolder, tree.RemoveFiles(files));

    EXPECT_EQ(0, tree.RemoveFiles(files));
    EXPECT_EQ("victim", ReadWholeFile(temp.File("out\\Victim.txt")));
}
