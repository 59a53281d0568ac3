/*
 * Checks the path functions against the real file system, mostly inside a TempDir made anew for a
 * test, and against tables of texts where no disk is needed. Results are looked at through plain
 * Win32 calls such as GetFileAttributesA and GetLongPathNameA rather than through the functions
 * under test. Calls that may change the current directory are bracketed by CurrentDirectory, taken
 * before and compared after. The LinkedTree fixture builds a tree with links leading out of it and
 * passes the tree's final path to the checks; its tests, and the link parts of others, are skipped
 * where UnixPath gives nothing.
 */
#include "system/Paths.h"

#include <direct.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "system/Registry.h"
#include "tests/e2e/Robot.h"
#include "tests/support/HostLink.h"
#include "tests/support/KnownFolder.h"
#include "tests/support/TempDir.h"

namespace {

// Empty when the directory cannot be read or its name does not fit into the buffer.
std::string CurrentDirectory()
{
    char buffer[MAX_PATH];
    return _getcwd(buffer, MAX_PATH) != nullptr ? buffer : "";
}

// A drive letter that names no drive, or 0 when all are taken.
char UnusedDrive()
{
    // Bit 0 stands for A:, so bit 25 is Z:. The search runs down from Z and ends at bit 3, D:, so
    // A, B and C are never handed out.
    DWORD drives = GetLogicalDrives();
    for (int i = 25; i >= 3; --i)
        if ((drives & (1u << i)) == 0)
            return static_cast<char>('A' + i);
    return 0;
}

// Asks for the attributes directly instead of calling DirectoryExists, so a fault there cannot
// hide itself, and the current directory is left alone.
bool IsDirectory(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // comparison a missing path would count as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True for files and directories alike.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST(SplitPath, SplitsAtLastBackslashOrFirstColon)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    // The colon stays with the directory, a splitting backslash goes to neither part. "C:\\A\\\\b"
    // splits at its second backslash, and the one left at the end of the directory is trimmed too,
    // giving "C:\\A". "A:B:c" has no backslash and splits at the first colon, so the later one
    // stays in the name.
    const Case cases[] = {
        {"C:\\A\\b.txt", "C:\\A", "b.txt"},
        {"C:\\b.txt", "C:", "b.txt"},
        {"C:b.txt", "C:", "b.txt"},
        {"b.txt", "", "b.txt"},
        {"C:\\A\\", "C:\\A", ""},
        {"\\\\server\\share\\x", "\\\\server\\share", "x"},
        {"C:\\A\\\\b", "C:\\A", "b"},
        {"C:\\", "C:", ""},
        {"", "", ""},
        {"A:B:c", "A:", "B:c"},
    };
    for (const Case& c : cases) {
        // The outputs start with a text no row expects, which shows that an empty part is really
        // written: "b.txt" must turn the directory into "".
        Str dir("unchanged?");
        Str name("unchanged?");
        SplitPath(c.path, &dir, &name);
        EXPECT_STREQ(dir.CStr(), c.dir) << c.path;
        EXPECT_STREQ(name.CStr(), c.name) << c.path;

        Str onlyDir("x");
        PathDirectory(c.path, onlyDir);
        EXPECT_STREQ(onlyDir.CStr(), c.dir) << c.path;

        // Each row runs again with a null directory, which must not change what the name receives.
        Str onlyName("x");
        SplitPath(c.path, nullptr, &onlyName);
        EXPECT_STREQ(onlyName.CStr(), c.name) << c.path;
    }
}

TEST(IsPathAtOrBelow, ComparesWholeComponentsIgnoringCase)
{
    // "C:\\AB" begins with the text "C:\\A" but goes on without a backslash, so it is a sibling
    // and not below. A trailing backslash adds no component: "C:\\A\\" is still the root itself.
    const struct {
        const char* path;
        const char* root;
        bool below;
    } cases[] = {
        {"C:\\A", "C:\\A", true},      {"c:\\a\\b", "C:\\A", true}, {"C:\\AB", "C:\\A", false},
        {"C:\\", "C:\\A", false},      {"C:\\A", "C:\\A\\B", false}, {"D:\\A", "C:\\A", false},
        {"C:\\A\\", "C:\\A", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.below, IsPathAtOrBelow(c.path, c.root)) << c.path << " in " << c.root;
}

// Also run by the next test from a copy in a drive's root, so nothing here may depend on where the
// program lies.
TEST(ModulePaths, NameTheRunningTestProgram)
{
    char full[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, full, MAX_PATH), 0u);

    Str name("before");
    Str dir("before");
    ASSERT_TRUE(ModuleFileName(name));
    ASSERT_TRUE(ModuleDirectory(dir));
    // The name is fixed, so the copy made by the next test has to carry it as well.
    EXPECT_EQ(name.CompareNoCase("system_test.exe"), 0) << name.CStr();
    EXPECT_NE(dir.CharAt(dir.Length() - 1), '\\');
    // Holds in a drive's root only if the directory is "C:" there: "C:" and a backslash and
    // "system_test.exe" give the full path, while "C:\\" would double the backslash.
    EXPECT_EQ(std::string(dir.CStr()) + "\\" + name.CStr(), std::string(full));
    EXPECT_TRUE(DirectoryExists(dir));
}

TEST(ModulePaths, InADriveRootTheDirectoryIsTheDriveAlone)
{
    // A copy of this program in the root of C: runs the test above, which
    // checks that directory, backslash and name give back the full path.
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const char* copy = "C:\\system_test.exe";
    // Must come before the copy: the test deletes this path at its end and would otherwise destroy
    // a file that is not its own.
    ASSERT_FALSE(Exists(copy)) << "a file of that name is already there";
    // TRUE makes the copy fail rather than overwrite, should the file have appeared since the look
    // above.
    ASSERT_TRUE(CopyFileA(self, copy, TRUE));

    // Starts as a failure, so that only a code really fetched from the run can pass as 0.
    DWORD exitCode = 1;
    // The outcomes are kept and asserted only after the copy is deleted. An ASSERT here would
    // leave the test at once and the copy in the drive's root, where the next run would stop at
    // it.
    bool started = false;
    bool ended = false;
    {
        // The block ends the life of run before DeleteFileA, as Windows does not delete the image
        // of a program that still runs. The filter picks a single test, which keeps the copy from
        // running this one in turn.
        robot::Process run =
            robot::Process::Start(copy, "C:\\", " --gtest_filter=ModulePaths.NameTheRunningTestProgram");
        started = run.Started();
        // Waits only for a process that did start; otherwise ended stays false.
        ended = started && run.WaitExit(60000, exitCode);
    }
    DeleteFileA(copy);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(Exists(copy));
}

TEST(DirectoryExists, TellsDirectoriesFromFilesAndMissingPaths)
{
    TempDir temp;
    WriteWholeFile(temp.File("file.txt"), "x");
    std::string before = CurrentDirectory();

    EXPECT_TRUE(DirectoryExists(temp.Path().string().c_str()));
    EXPECT_TRUE(DirectoryExists("C:"));
    EXPECT_FALSE(DirectoryExists(temp.File("file.txt").c_str()));
    EXPECT_FALSE(DirectoryExists(temp.File("missing").c_str()));
    // 300 characters are over MaxPathLength (259), so this one fails by its length.
    EXPECT_FALSE(DirectoryExists(std::string(300, 'a').c_str()));
    // Compared after successes and failures together, so neither way out may leave the directory
    // changed.
    EXPECT_EQ(CurrentDirectory(), before);
}

TEST(CreateDirectoryTree, CreatesEveryMissingLevel)
{
    TempDir temp;
    std::string before = CurrentDirectory();
    std::string deep = temp.File("A\\B\\C");

    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(IsDirectory(temp.File("A")));
    EXPECT_TRUE(IsDirectory(temp.File("A\\B")));
    EXPECT_TRUE(IsDirectory(deep));
    EXPECT_EQ(CurrentDirectory(), before);

    // Existing: nothing new appears.
    EXPECT_TRUE(CreateDirectoryTree(temp.File("A").c_str()));
    // A second A inside the first would mean that the last name had been created again from within
    // the existing directory.
    EXPECT_FALSE(Exists(temp.File("A\\A")));
}

TEST(CreateDirectoryTree, FailsOnAMissingDriveOrAnOverlongPath)
{
    char drive = UnusedDrive();
    ASSERT_NE(drive, 0);
    // Not even the root exists here, so the walk upwards finds no ancestor to start from.
    std::string onMissing = std::string(1, drive) + ":\\Quorvex\\Data";
    EXPECT_FALSE(CreateDirectoryTree(onMissing.c_str()));

    TempDir temp;
    std::string base = temp.File("long");
    // The name is sized so that the whole is two over the limit whatever the length of base. With
    // a base of 40 characters the name has 259 + 1 - 40 = 220, and 40 + 1 + 220 = 261.
    std::string overlong = base + "\\" + std::string(MaxPathLength + 1 - base.size(), 'x');
    ASSERT_EQ(overlong.size(), static_cast<size_t>(MaxPathLength + 2));
    EXPECT_FALSE(CreateDirectoryTree(overlong.c_str()));
    // The length has to be refused before the first level is made; otherwise base, short enough by
    // itself, would be left behind.
    EXPECT_FALSE(Exists(base));
}

TEST(CreateDirectoryTree, FailsUnderAFile)
{
    TempDir temp;
    WriteWholeFile(temp.File("file"), "x");
    // The nearest existing ancestor is a file, so finding something that exists is not enough for
    // the walk to succeed.
    EXPECT_FALSE(CreateDirectoryTree(temp.File("file\\sub").c_str()));
}

TEST(RemoveDirectoryChain, RemovesEmptyLevelsAndStopsAtTheFirstFull)
{
    TempDir temp;
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Quorvex\\Database\\Sub").c_str()));
    WriteWholeFile(temp.File("Quorvex\\keep.txt"), "x");
    std::string before = CurrentDirectory();

    // Quorvex holds keep.txt: the walk stops there.
    EXPECT_FALSE(RemoveDirectoryChain(temp.File("Quorvex\\Database\\Sub").c_str(), temp.Path().string().c_str()));
    // Sub and Database are gone although the call returned false: what was removed before the
    // obstacle is not put back.
    EXPECT_FALSE(Exists(temp.File("Quorvex\\Database")));
    EXPECT_TRUE(Exists(temp.File("Quorvex\\keep.txt")));
    EXPECT_EQ(CurrentDirectory(), before);
}

TEST(RemoveDirectoryChain, LeavesADirectoryWithFilesAndAcceptsAMissingOne)
{
    TempDir temp;
    Str stop(temp.Path().string().c_str());
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Full").c_str()));
    WriteWholeFile(temp.File("Full\\data.bin"), "x");

    EXPECT_FALSE(RemoveDirectoryChain(temp.File("Full").c_str(), stop));
    EXPECT_TRUE(Exists(temp.File("Full\\data.bin")));
    // Nothing to remove counts as success, unlike a directory that is there and full.
    EXPECT_TRUE(RemoveDirectoryChain(temp.File("Missing").c_str(), stop));
    EXPECT_TRUE(IsDirectory(temp.Path().string()));
}

TEST(RemoveDirectoryChain, NeverRemovesTheFolderItStopsAtNorAnythingAboveOrBeside)
{
    // Empty folders all the way up: only the levels below the stop go.
    struct Case {
        const char* path;
        const char* stop;
        bool result;
        const char* gone;  // the highest level removed, or null
    };
    // The first two rows remove Quorvex and Brenlo Test and stop at Programs, whatever its letter
    // case. The others must remove nothing: the path is the stop itself (once with a trailing
    // backslash), lies beside it, or merely shares its text, as "Programs\\Brenlo" does with
    // "Programs\\Brenlo Test".
    const Case cases[] = {
        {"Programs\\Brenlo Test\\Quorvex", "Programs", true, "Programs\\Brenlo Test"},
        {"Programs\\Brenlo Test\\Quorvex", "PROGRAMS", true, "Programs\\Brenlo Test"},
        {"Programs\\Brenlo Test\\Quorvex", "Programs\\Brenlo Test\\Quorvex", false, nullptr},
        {"Programs\\Brenlo Test\\Quorvex", "Programs\\Brenlo", false, nullptr},
        {"Programs\\Brenlo Test\\Quorvex", "Other", false, nullptr},
        {"Programs\\", "Programs", false, nullptr},
    };
    for (const Case& c : cases) {
        // A new tree for each row, since a row that succeeds removes folders the next one needs.
        TempDir temp;
        ASSERT_TRUE(CreateDirectoryTree(temp.File("Programs\\Brenlo Test\\Quorvex").c_str()));
        ASSERT_TRUE(CreateDirectoryTree(temp.File("Other").c_str()));
        EXPECT_EQ(RemoveDirectoryChain(temp.File(c.path).c_str(), temp.File(c.stop).c_str()), c.result) << c.path;
        EXPECT_TRUE(IsDirectory(temp.File("Programs"))) << c.path << " " << c.stop;
        EXPECT_TRUE(IsDirectory(temp.File("Other"))) << c.path << " " << c.stop;
        // With no level gone the deepest folder must still stand, which proves that its parents do
        // too. Otherwise the highest removed level is missing, and everything below it with it.
        if (c.gone == nullptr)
            EXPECT_TRUE(IsDirectory(temp.File("Programs\\Brenlo Test\\Quorvex"))) << c.path << " " << c.stop;
        else
            EXPECT_FALSE(Exists(temp.File(c.gone))) << c.path << " " << c.stop;
    }
}

TEST(RemoveCreatedDirectories, RemovesWhatTheTreeMadeAndKeepsWhatWasThere)
{
    TempDir temp;
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Before").c_str()));
    DynArray<Str> created;
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Before\\Quorvex\\Database\\Sub").c_str(), &created));
    // The same list is passed again: a call appends to it and keeps the earlier entries.
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Before\\Quorvex\\Test").c_str(), &created));
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Before\\Quorvex").c_str(), &created));  // there: nothing added
    // Quorvex, Database and Sub come from the first call, Test from the second and none from the
    // third, which makes 4, with Test at index 3.
    ASSERT_EQ(created.Count(), 4);
    EXPECT_STREQ(created[0].CStr(), temp.File("Before\\Quorvex").c_str());
    EXPECT_STREQ(created[3].CStr(), temp.File("Before\\Quorvex\\Test").c_str());
    WriteWholeFile(temp.File("Before\\Quorvex\\Test\\kept.txt"), "x");

    // Going from the last entry, Test stays because of kept.txt, Sub and then Database go, and
    // Quorvex stays because it still holds Test. Before was never in the list. The list is emptied
    // even though two of its directories remain.
    RemoveCreatedDirectories(created);
    EXPECT_EQ(created.Count(), 0);
    EXPECT_FALSE(Exists(temp.File("Before\\Quorvex\\Database")));
    EXPECT_TRUE(Exists(temp.File("Before\\Quorvex\\Test\\kept.txt")));
    EXPECT_TRUE(IsDirectory(temp.File("Before")));
}

namespace {

// A tree with host links in it, under Wine:
//   inst\b.txt, inst\sub\a.txt, par.txt, out\victim.txt, out2\e (empty)
//   inst\flink.txt -> ../par.txt       a file link out of the tree
//   inst\ilink.txt -> sub/a.txt        a file link inside it
//   inst\same.txt -> b.txt             a file link beside its target
//   inst\dlink -> ../out               a directory link out of the tree
//   inst\alink -> (absolute) out       the same, absolute
//   inst\elink -> ../out2              a directory link to empty folders
//   instlink -> inst                   the tree itself reached through a link
class LinkedTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests of this fixture need no
        // check of their own.
        if (UnixPath(temp.Path().string()).empty())
            GTEST_SKIP() << "host links need Wine";
        ASSERT_TRUE(CreateDirectoryTree(temp.File("inst\\sub").c_str()));
        ASSERT_TRUE(CreateDirectoryTree(temp.File("out").c_str()));
        ASSERT_TRUE(CreateDirectoryTree(temp.File("out2\\e").c_str()));
        WriteWholeFile(temp.File("inst\\b.txt"), "b");
        WriteWholeFile(temp.File("inst\\sub\\a.txt"), "a");
        WriteWholeFile(temp.File("par.txt"), "par");
        WriteWholeFile(temp.File("out\\victim.txt"), "victim");
        // A relative target is resolved from the directory that holds the link, not from the
        // current one: "../par.txt" in inst names par.txt beside inst. Targets are host paths and
        // take forward slashes.
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\flink.txt"), "../par.txt"));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\ilink.txt"), "sub/a.txt"));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\same.txt"), "b.txt"));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\dlink"), "../out"));
        // An absolute target has to be the host's own path, so the Windows path is translated
        // first.
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\alink"), UnixPath(temp.File("out"))));
        ASSERT_TRUE(MakeHostLink(temp.File("inst\\elink"), "../out2"));
        ASSERT_TRUE(MakeHostLink(temp.File("instlink"), "inst"));
        // Taken as a final path because IsEntryInside and RemoveFileInside compare with that form;
        // the text of temp.File may spell the same place differently.
        ASSERT_TRUE(FinalPathName(temp.File("inst").c_str(), root));
    }
    // Before the temporary directory's own removal, which would follow the
    // links out of it.
    void TearDown() override { EXPECT_TRUE(RemoveHostTree(temp.Path().string())); }

    TempDir temp;
    // The final path of inst, given as rootFinal by the tests.
    Str root;
};

}  // namespace

TEST_F(LinkedTree, FinalPathNameFollowsEveryLink)
{
    Str viaLink;
    ASSERT_TRUE(FinalPathName(temp.File("instlink").c_str(), viaLink));
    EXPECT_STREQ(viaLink.CStr(), root.CStr());
    Str target;
    ASSERT_TRUE(FinalPathName(temp.File("inst\\flink.txt").c_str(), target));
    Str par;
    // The expected value goes through FinalPathName too, as the temporary directory's own path
    // need not be in its final spelling.
    ASSERT_TRUE(FinalPathName(temp.File("par.txt").c_str(), par));
    EXPECT_STREQ(target.CStr(), par.CStr());
    Str drive;
    ASSERT_TRUE(FinalPathName("C:", drive));
    EXPECT_STREQ(drive.CStr(), "C:");
    Str untouched("as before");
    EXPECT_FALSE(FinalPathName(temp.File("inst\\missing.txt").c_str(), untouched));
    EXPECT_STREQ(untouched.CStr(), "as before");
}

TEST_F(LinkedTree, EntriesAreJudgedByWhatTheyReach)
{
    struct Case {
        const char* path;
        bool link;
        bool inside;
    };
    // The two answers are separate. "inst\\dlink\\victim.txt" is no link itself, but its directory
    // leads to out, so it is not inside. ilink.txt is not inside even though its target is,
    // because a link is never taken for its target. "instlink\\b.txt" is inside, as its
    // directory's final path is the root. inst itself is not: the directory holding it lies above
    // the root. The wildcard row must not match b.txt.
    const Case cases[] = {
        {"inst\\b.txt", false, true},
        {"INST\\B.TXT", false, true},
        {"inst\\sub", false, true},
        {"inst\\sub\\a.txt", false, true},
        {"instlink\\b.txt", false, true},
        {"instlink\\sub\\a.txt", false, true},
        {"inst\\flink.txt", true, false},
        {"inst\\ilink.txt", true, false},
        {"inst\\same.txt", true, false},
        {"inst\\dlink", true, false},
        {"inst\\alink", true, false},
        {"inst\\dlink\\victim.txt", false, false},
        {"inst\\alink\\victim.txt", false, false},
        {"inst\\elink\\e", false, false},
        {"par.txt", false, false},
        {"inst", false, false},
        {"inst\\missing.txt", false, false},
        {"inst\\*.txt", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLink(temp.File(c.path).c_str()), c.link) << c.path;
        EXPECT_EQ(IsEntryInside(temp.File(c.path).c_str(), root), c.inside) << c.path;
    }
}

TEST_F(LinkedTree, NothingOutsideIsDeletedOrRemovedThroughALink)
{
    const char* files[] = {"inst\\flink.txt", "inst\\ilink.txt", "inst\\same.txt", "inst\\dlink\\victim.txt",
                           "inst\\alink\\victim.txt", "par.txt"};
    for (const char* f : files)
        EXPECT_FALSE(RemoveFileInside(temp.File(f).c_str(), root)) << f;
    // The contents are read back because deleting a link can delete its target; a.txt and b.txt
    // are the targets of links that stay within the tree.
    EXPECT_EQ(ReadWholeFile(temp.File("par.txt")), "par");
    EXPECT_EQ(ReadWholeFile(temp.File("out\\victim.txt")), "victim");
    EXPECT_EQ(ReadWholeFile(temp.File("inst\\b.txt")), "b");
    EXPECT_EQ(ReadWholeFile(temp.File("inst\\sub\\a.txt")), "a");

    // RemoveDirectoryChain takes its stop as an ordinary path, unlike root, which is a final path.
    Str stop(temp.File("inst").c_str());
    // As text this lies below stop, and e is empty, so neither of those tests would keep it: only
    // the final path shows that it belongs to out2.
    EXPECT_FALSE(RemoveDirectoryChain(temp.File("inst\\elink\\e").c_str(), stop));
    EXPECT_FALSE(RemoveDirectoryChain(temp.File("inst\\elink").c_str(), stop));
    EXPECT_TRUE(IsDirectory(temp.File("out2\\e")));

    // Reached through the tree's own link, an entry of the tree is its own.
    EXPECT_TRUE(RemoveFileInside(temp.File("instlink\\sub\\a.txt").c_str(), root));
    EXPECT_FALSE(Exists(temp.File("inst\\sub\\a.txt")));
    // Works only after the deletion above, which left sub empty.
    EXPECT_TRUE(RemoveDirectoryChain(temp.File("inst\\sub").c_str(), stop));
    EXPECT_FALSE(Exists(temp.File("inst\\sub")));
}

namespace {

// What the system itself calls the long form, to compare against.
std::string SystemLongName(const std::string& path)
{
    char buffer[MAX_PATH];
    DWORD n = GetLongPathNameA(path.c_str(), buffer, MAX_PATH);
    // The call returns 0 on failure and the size it needs when the buffer is too small, so a value
    // of MAX_PATH or more means that buffer holds no usable name.
    return n > 0 && n < MAX_PATH ? buffer : "";
}

std::string SystemShortName(const std::string& path)
{
    char buffer[MAX_PATH];
    DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? buffer : "";
}

}  // namespace

TEST(LongPathName, TurnsAShortAliasIntoTheStoredLongName)
{
    TempDir temp;
    std::string longDir = temp.File("Program Files Of Quorvex");
    ASSERT_TRUE(CreateDirectoryTree((longDir + "\\Database Folder").c_str()));
    std::string shortDir = SystemShortName(longDir + "\\Database Folder");
    ASSERT_NE(shortDir, "");
    // Makes sure that the input really is an alias; with the long name still in it the test would
    // pass without any conversion.
    ASSERT_EQ(shortDir.find("Database Folder"), std::string::npos) << shortDir;

    Str out("before");
    ASSERT_TRUE(LongPathName(shortDir.c_str(), out));
    // Compared with the system's answer, as components of the temporary path above may themselves
    // be aliases.
    EXPECT_EQ(std::string(out.CStr()), SystemLongName(longDir + "\\Database Folder"));
    // Checks the two known components as literal text as well, so the test does not rest on the
    // system's answer alone.
    EXPECT_NE(std::string(out.CStr()).find("\\Program Files Of Quorvex\\Database Folder"), std::string::npos)
        << out.CStr();
}

TEST(LongPathName, TakesTheLetterCaseStoredOnDisk)
{
    TempDir temp;
    std::string dir = temp.File("MixedCase");
    ASSERT_TRUE(CreateDirectoryTree(dir.c_str()));
    // Differs from the stored name in the case of every letter and ends in a backslash, which must
    // be gone from the result.
    std::string typed = temp.File("mIXEDcASE\\");

    Str path(typed.c_str());
    ASSERT_TRUE(LongPathName(path, path));  // in place
    EXPECT_EQ(std::string(path.CStr()), SystemLongName(dir));
    EXPECT_NE(std::string(path.CStr()).find("\\MixedCase"), std::string::npos) << path.CStr();
}

TEST(LongPathName, KeepsTheOutputWhenAPathDoesNotResolve)
{
    TempDir temp;
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Present").c_str()));
    // "Pres*" and "Presen?" would both match Present in a directory search, so they show that
    // wildcards are refused rather than looked up. The 300 characters are over the path limit and
    // name no drive.
    const std::string cases[] = {
        temp.File("Present\\Missing"),
        temp.File("Missing\\Deeper"),
        temp.File("Pres*"),
        temp.File("Presen?"),
        "\\\\server\\share\\x",
        std::string(300, 'a'),
    };
    for (const std::string& c : cases) {
        Str out("as typed");
        EXPECT_FALSE(LongPathName(c.c_str(), out)) << c;
        EXPECT_STREQ(out.CStr(), "as typed") << c;
    }
}

TEST(LongPathName, ADriveRootLosesItsBackslash)
{
    Str out;
    ASSERT_TRUE(LongPathName("C:\\", out));
    EXPECT_STREQ(out.CStr(), "C:");
}

namespace {

// Empty for anything but S_OK; callers assert on that before they build paths from it.
std::string SpecialFolderPath(int csidl)
{
    char buffer[MAX_PATH] = "";
    return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK ? buffer : "";
}

}  // namespace

TEST(ProtectedFolderFault, TheSystemsTheUsersAndSetupsOwnFolders)
{
    TempDir temp;
    // Two levels deep, so that cd can stand for a folder that holds the setup's directory.
    std::string setupDir = temp.File("cd\\quorvex");
    ASSERT_TRUE(CreateDirectoryTree(setupDir.c_str()));
    std::string windows = SpecialFolderPath(CSIDL_WINDOWS);
    std::string programFiles = SpecialFolderPath(CSIDL_PROGRAM_FILES);
    std::string profile = SpecialFolderPath(CSIDL_PROFILE);
    std::string documents = SpecialFolderPath(CSIDL_PERSONAL);
    ASSERT_FALSE(windows.empty());
    ASSERT_FALSE(programFiles.empty());
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(documents.empty());
    char shortSetup[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(setupDir.c_str(), shortSetup, MAX_PATH), 0u);

    // The Windows directory is refused at any depth, even for folders that do not exist, while
    // Program Files and Documents are refused only themselves. For the setup's folder both
    // directions count: Test inside it and cd around it. "cd\\quorvex2" shares its text but is a
    // sibling, and the short name must be recognised as the same folder.
    const struct {
        std::string dir;
        PathFault fault;
    } cases[] = {
        {windows, PathFault::WindowsFolder},
        {windows + "\\system32", PathFault::WindowsFolder},
        {windows + "\\Quorvex\\New", PathFault::WindowsFolder},
        {programFiles, PathFault::ProgramFiles},
        {programFiles + "\\Quorvex", PathFault::None},
        {profile, PathFault::UserFolder},
        {documents, PathFault::UserFolder},
        {documents + "\\Quorvex", PathFault::None},
        {ProgramsFolder().CStr(), PathFault::UserFolder},
        {DesktopFolder().CStr(), PathFault::UserFolder},
        {setupDir, PathFault::SetupFolder},
        {setupDir + "\\Test", PathFault::SetupFolder},
        {temp.File("cd"), PathFault::SetupFolder},
        {shortSetup, PathFault::SetupFolder},
        {temp.File("cd\\quorvex2"), PathFault::None},
        {temp.File("Quorvex"), PathFault::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(ProtectedFolderFault(c.dir.c_str(), setupDir.c_str())))
            << c.dir;
}

TEST_F(LinkedTree, AFolderReachedThroughALinkIsJudgedByWhereItLeads)
{
    // inst\dlink leads to out, where the setup is: the link is the setup's
    // folder by where it leads, and a new folder below it lies inside it.
    EXPECT_EQ(PathFault::SetupFolder, ProtectedFolderFault(temp.File("inst\\dlink").c_str(), temp.File("out").c_str()));
    // new does not exist, so its nearest existing ancestor is followed: "inst\\dlink" becomes out,
    // and out\\new lies in the setup's folder.
    EXPECT_EQ(PathFault::SetupFolder,
              ProtectedFolderFault(temp.File("inst\\dlink\\new").c_str(), temp.File("out").c_str()));
    // The same tree without a link on the way is free.
    EXPECT_EQ(PathFault::None, ProtectedFolderFault(temp.File("inst\\new").c_str(), temp.File("out").c_str()));
}

TEST(ProtectedFolderFault, EveryFolderTheSystemKnowsByNameAndAllOfStartup)
{
    TempDir temp;
    // Startup is refused with everything below it, the other known folders only themselves, hence
    // None for "\\Quorvex" under Music. Where a folder fits several faults the narrower one is
    // expected: Fonts counts as the Windows directory's, the common Program Files folder as
    // Program Files and the public documents as the user's, not as KnownFolder.
    const struct {
        const KNOWNFOLDERID* id;
        const char* below;
        PathFault fault;
    } cases[] = {
        {&FOLDERID_Startup, "", PathFault::StartupFolder},
        {&FOLDERID_Startup, "\\Quorvex", PathFault::StartupFolder},
        {&FOLDERID_CommonStartup, "", PathFault::StartupFolder},
        {&FOLDERID_CommonStartup, "\\Brenlo\\Quorvex", PathFault::StartupFolder},
        {&FOLDERID_Music, "", PathFault::KnownFolder},
        {&FOLDERID_Music, "\\Quorvex", PathFault::None},
        {&FOLDERID_PublicMusic, "", PathFault::KnownFolder},
        {&FOLDERID_SendTo, "", PathFault::KnownFolder},
        {&FOLDERID_Templates, "", PathFault::KnownFolder},
        {&FOLDERID_Downloads, "", PathFault::KnownFolder},
        {&FOLDERID_RoamingAppData, "", PathFault::KnownFolder},
        {&FOLDERID_LocalAppData, "", PathFault::KnownFolder},
        {&FOLDERID_LocalAppData, "\\Quorvex", PathFault::None},
        {&FOLDERID_ProgramData, "", PathFault::KnownFolder},
        {&FOLDERID_ProgramData, "\\Quorvex", PathFault::None},
        {&FOLDERID_Fonts, "", PathFault::WindowsFolder},
        {&FOLDERID_PublicDocuments, "", PathFault::UserFolder},
        {&FOLDERID_ProgramFilesCommon, "", PathFault::ProgramFiles},
    };
    for (const auto& c : cases) {
        std::string folder = KnownFolderPath(*c.id);
        ASSERT_FALSE(folder.empty());
        std::string dir = folder + c.below;
        EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(ProtectedFolderFault(dir.c_str(), temp.File("cd").c_str())))
            << dir;
    }
}

TEST(ProtectedFolderFault, AFolderThatLeadsToAKnownFolderIsOne)
{
    TempDir temp;
    std::string music = KnownFolderPath(FOLDERID_Music);
    // The link made below needs an existing target to lead to.
    ASSERT_TRUE(CreateDirectoryTree(music.c_str()));
    if (UnixPath(temp.Path().string()).empty())
        GTEST_SKIP() << "host links need Wine";
    ASSERT_TRUE(MakeHostLink(temp.File("music"), UnixPath(music)));
    EXPECT_EQ(PathFault::KnownFolder, ProtectedFolderFault(temp.File("music").c_str(), temp.File("cd").c_str()));
    EXPECT_EQ(PathFault::None, ProtectedFolderFault(temp.File("music\\Quorvex").c_str(), temp.File("cd").c_str()));
    // Has to happen while temp still exists, since the removal of the temporary directory would
    // follow the link into the real music folder. The checks above are EXPECTs, so this line is
    // reached even when they fail.
    EXPECT_TRUE(RemoveHostTree(temp.File("music")));
}

TEST(ProtectedMenuFolderFault, StartupAndTheKnownFoldersBelowThePrograms)
{
    Str programs = ProgramsFolder();
    ASSERT_FALSE(programs.IsEmpty());
    std::string startup = KnownFolderPath(FOLDERID_Startup);
    // The cut on the next line is valid only if Startup's path begins with that of the programs
    // folder.
    ASSERT_EQ(0, _strnicmp(startup.c_str(), programs.CStr(), programs.Length()));
    // Skips the backslash as well: with programs as "C:\\P", 4 characters long, "C:\\P\\Startup"
    // is cut at 5 and gives "Startup".
    std::string startupName = startup.substr(programs.Length() + 1);
    // Below Startup every depth is refused, below Administrative Tools nothing is. The empty
    // folder stands for programs itself and is allowed, although ProtectedFolderFault refuses that
    // same folder as an install directory.
    const struct {
        std::string menu;
        PathFault fault;
    } cases[] = {
        {"", PathFault::None},
        {"Quorvex", PathFault::None},
        {"Brenlo\\Quorvex", PathFault::None},
        {startupName, PathFault::StartupFolder},
        {"startup", PathFault::StartupFolder},
        {startupName + "\\Quorvex", PathFault::StartupFolder},
        {"Administrative Tools", PathFault::KnownFolder},
        {"Administrative Tools\\Quorvex", PathFault::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(ProtectedMenuFolderFault(programs, c.menu.c_str())))
            << c.menu;

    // A folder of the menu that leads elsewhere is judged where it leads:
    // a programs folder of the test's own, as the user's holds a blank that
    // the host's command line would split.
    TempDir temp;
    std::string music = KnownFolderPath(FOLDERID_Music);
    ASSERT_TRUE(CreateDirectoryTree(music.c_str()));
    ASSERT_TRUE(CreateDirectoryTree(temp.File("programs").c_str()));
    if (UnixPath(temp.Path().string()).empty())
        GTEST_SKIP() << "host links need Wine";
    ASSERT_TRUE(MakeHostLink(temp.File("programs\\music"), UnixPath(music)));
    Str own = temp.File("programs").c_str();
    EXPECT_EQ(PathFault::KnownFolder, ProtectedMenuFolderFault(own, "music"));
    EXPECT_EQ(PathFault::None, ProtectedMenuFolderFault(own, "Quorvex"));
    // The link goes before temp does, for the same reason as in the test above: its target is the
    // user's real folder.
    EXPECT_TRUE(RemoveHostTree(temp.File("programs\\music")));
}
