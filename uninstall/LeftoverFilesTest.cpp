// The leftover-files walk on real files under Wine: only the folders the
// log records as the install's are walked, each once, never a folder of the
// user's, never through a link, whatever the DIR values say.
#include "uninstall/LeftoverFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Product.h"
#include "manifest/InstallPlan.h"
#include "system/Handles.h"
#include "system/Paths.h"
#include "tests/support/HostLink.h"
#include "tests/support/TempDir.h"

namespace {

// An install into a folder the user had:
//   inst\Keep.txt, inst\Docs\Letter.txt    the user's, there before
//   inst\Uninstall.exe, inst\Uninstall.log  the uninstaller's own
//   inst\Samples\Made.txt, inst\Samples\Sub\Deep.txt, inst\Database\Notes.txt
//                                           in folders the install made
//   inst\Linked -> ../out                   a directory link out of the tree
//   inst\Samples\Out -> ../../out           the same, in a folder of the install's
//   out\Victim.txt
class LeftoverWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (UnixPath(temp.Path().string()).empty())
            GTEST_SKIP() << "host links need Wine";
        for (const char* dir : {"inst\\Docs", "inst\\Samples\\Sub", "inst\\Database", "out"})
            ASSERT_TRUE(CreateDirectoryTree(temp.File(dir).c_str()));
        for (const char* file : {"inst\\Keep.txt", "inst\\Docs\\Letter.txt", "inst\\" PRODUCT_UNINSTALL_EXE,
                                 "inst\\" PRODUCT_UNINSTALL_LOG, "inst\\Samples\\Made.txt",
                                 "inst\\Samples\\Sub\\Deep.txt", "inst\\Database\\Notes.txt", "out\\Victim.txt"})
            WriteWholeFile(temp.File(file), file);
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\Linked"), "../out"));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\Samples\\Out"), "../../out"));
        installDir = Str(temp.File("inst").c_str());
    }
    // Before the temporary directory's own removal, which would follow the
    // links out of it.
    void TearDown() override { EXPECT_TRUE(RemoveHostTree(temp.Path().string())); }

    // A log of the folders values and the files files.
    static std::unique_ptr<InstallPlan> Log(const std::vector<std::string>& values,
                                            const std::vector<std::string>& files = {})
    {
        auto log = std::make_unique<InstallPlan>();
        for (const std::string& value : values)
            log->createdDirectories.Append(Str(value.c_str()));
        for (const std::string& file : files) {
            FileEntry entry;
            entry.path = Str(file.c_str());
            log->files.Append(entry);
        }
        return log;
    }

    std::vector<std::string> Listed(const std::vector<std::string>& values,
                                    const std::vector<std::string>& files = {})
    {
        DynArray<Str> list;
        ScanLeftoverFiles(installDir, *Log(values, files), &list);
        std::vector<std::string> found;
        for (int i = 0; i < list.Count(); ++i)
            found.push_back(list[i].CStr());
        std::sort(found.begin(), found.end());
        return found;
    }

    bool Present(const char* file) { return GetFileAttributesA(temp.File(file).c_str()) != INVALID_FILE_ATTRIBUTES; }

    TempDir temp;
    Str installDir;
};

}  // namespace

TEST_F(LeftoverWalk, ListsOnlyWhatTheRecordedFoldersHold)
{
    const std::string outside = temp.File("out");
    const struct {
        const char* name;
        std::vector<std::string> records;
        std::vector<std::string> listed;  // sorted
    } cases[] = {
        // A log of an older Setup, or an install that made no folder.
        {"NoRecords", {}, {}},
        {"CreatedFolders", {"Samples", "Samples\\Sub", "Database"},
         {"Database\\Notes.txt", "Samples\\Made.txt", "Samples\\Sub\\Deep.txt"}},
        {"DeeperFolderFirst", {"Samples\\Sub", "Samples"}, {"Samples\\Made.txt", "Samples\\Sub\\Deep.txt"}},
        {"OnlyTheDeeperFolder", {"Samples\\Sub"}, {"Samples\\Sub\\Deep.txt"}},
        // The install directory made by the install: all of it is ours.
        {"TheInstallDirectory", {InstallDirEntry, "Samples", "Database"},
         {"Database\\Notes.txt", "Docs\\Letter.txt", "Keep.txt", "Samples\\Made.txt", "Samples\\Sub\\Deep.txt"}},
        // One folder by several spellings is walked once.
        {"OneFolderManySpellings", {"Database", "DATABASE", "Database\\", "database\\\\"}, {"Database\\Notes.txt"}},
        // Values that climb out, name a link or a wildcard: nothing.
        {"Hostile",
         {"..", "..\\out", "Samples\\..\\..\\out", "Samples/../../out", "\\out", outside, "C:", "C:\\", "", " ",
          "Linked", "Samples\\Out", "Dat*", "Docs?", "...", ". "},
         {}},
        {"FolderThatIsNotThere", {"Missing", "Keep.txt"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.listed, Listed(c.records)) << c.name;
}

TEST_F(LeftoverWalk, DeletesWhatItListsAndNothingElse)
{
    ScanLeftoverFiles(installDir, *Log({"Samples", "Database", "Linked"}), nullptr);
    for (const char* gone : {"inst\\Samples\\Made.txt", "inst\\Samples\\Sub\\Deep.txt", "inst\\Database\\Notes.txt"})
        EXPECT_FALSE(Present(gone)) << gone;
    for (const char* kept : {"inst\\Keep.txt", "inst\\Docs\\Letter.txt", "inst\\" PRODUCT_UNINSTALL_EXE,
                             "inst\\" PRODUCT_UNINSTALL_LOG, "out\\Victim.txt", "inst\\Samples\\Out"})
        EXPECT_TRUE(Present(kept)) << kept;
    // Directories stay for the uninstall's last step.
    EXPECT_TRUE(Present("inst\\Samples\\Sub"));
}

TEST_F(LeftoverWalk, TheWholeTreeSkipsOnlyTheUninstallersOwnAtTheTop)
{
    WriteWholeFile(temp.File("inst\\Samples\\" PRODUCT_UNINSTALL_EXE), "a copy of the user's");
    EXPECT_EQ((std::vector<std::string>{"Database\\Notes.txt", "Docs\\Letter.txt", "Keep.txt",
                                        "Samples\\Made.txt", "Samples\\Sub\\Deep.txt",
                                        "Samples\\" PRODUCT_UNINSTALL_EXE}),
              Listed({InstallDirEntry}));
}

TEST_F(LeftoverWalk, FilesTheLogNamesAreNeitherListedNorDeleted)
{
    // Still there after the uninstall's own attempt (a program held it):
    // the uninstall's to remove, not the user's. Letter case aside.
    EXPECT_EQ((std::vector<std::string>{"Database\\Notes.txt", "Samples\\Sub\\Deep.txt"}),
              Listed({"Samples", "Database"}, {"samples\\MADE.TXT", "Samples\\Other.txt"}));
    ScanLeftoverFiles(installDir, *Log({"Samples", "Database"}, {"Samples\\Made.txt"}), nullptr);
    EXPECT_TRUE(Present("inst\\Samples\\Made.txt"));
    EXPECT_FALSE(Present("inst\\Samples\\Sub\\Deep.txt"));
}

TEST_F(LeftoverWalk, NamesAreReadWhole)
{
    // Names the narrow find functions cut short on Windows (259 bytes a
    // name, and 130 Cyrillic letters take 260 in UTF-8). The host's file
    // system holds 255 bytes a name: the longest all-Cyrillic name it holds
    // (127 letters), beside names of Greek and CJK letters and an emoji.
    // Each is listed as it is, then deleted, and the walk goes on past it.
    std::string cyrillic;
    for (int i = 0; i < 127; ++i)
        cyrillic += "\xD0\x96";
    const std::string names[] = {cyrillic, "\xCE\xA3\xCE\xB7\xCE\xBC\xCE\xB5\xCE\xAF\xCF\x89\xCF\x83\xCE\xB7.txt",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xF0\x9F\x8E\xB5.wav"};
    std::vector<std::string> expected = {"Database\\Notes.txt"};
    for (const std::string& name : names) {
        // Joined here: std::filesystem would take the name's bytes in
        // another code page.
        std::string file = temp.File("inst\\Samples\\Sub") + "\\" + name;
        KernelHandle made(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(static_cast<bool>(made)) << name;
        expected.push_back("Samples\\Sub\\" + name);
    }
    expected.push_back("Samples\\Made.txt");
    expected.push_back("Samples\\Sub\\Deep.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Listed({"Samples", "Database"}));
    ScanLeftoverFiles(installDir, *Log({"Samples", "Database"}), nullptr);
    EXPECT_EQ(std::vector<std::string>{}, Listed({"Samples", "Database"}));
}
