#include "system/Paths.h"

#include <direct.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/e2e/Robot.h"
#include "tests/support/TempDir.h"

namespace {

std::string CurrentDirectory()
{
    char buffer[MAX_PATH];
    return _getcwd(buffer, MAX_PATH) != nullptr ? buffer : "";
}

// A drive letter that names no drive, or 0 when all are taken.
char UnusedDrive()
{
    DWORD drives = GetLogicalDrives();
    for (int i = 25; i >= 3; --i)
        if ((drives & (1u << i)) == 0)
            return static_cast<char>('A' + i);
    return 0;
}

bool IsDirectory(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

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
        Str dir("unchanged?");
        Str name("unchanged?");
        SplitPath(c.path, &dir, &name);
        EXPECT_STREQ(dir.CStr(), c.dir) << c.path;
        EXPECT_STREQ(name.CStr(), c.name) << c.path;

        Str onlyDir("x");
        PathDirectory(c.path, onlyDir);
        EXPECT_STREQ(onlyDir.CStr(), c.dir) << c.path;

        Str onlyName("x");
        SplitPath(c.path, nullptr, &onlyName);
        EXPECT_STREQ(onlyName.CStr(), c.name) << c.path;
    }
}

TEST(ModulePaths, NameTheRunningTestProgram)
{
    char full[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, full, MAX_PATH), 0u);

    Str name("before");
    Str dir("before");
    ASSERT_TRUE(ModuleFileName(name));
    ASSERT_TRUE(ModuleDirectory(dir));
    EXPECT_EQ(name.CompareNoCase("system_test.exe"), 0) << name.CStr();
    EXPECT_NE(dir.CharAt(dir.Length() - 1), '\\');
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
    ASSERT_FALSE(Exists(copy)) << "a file of that name is already there";
    ASSERT_TRUE(CopyFileA(self, copy, TRUE));

    DWORD exitCode = 1;
    bool started = false;
    bool ended = false;
    {
        robot::Process run =
            robot::Process::Start(copy, "C:\\", " --gtest_filter=ModulePaths.NameTheRunningTestProgram");
        started = run.Started();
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
    EXPECT_FALSE(DirectoryExists(std::string(300, 'a').c_str()));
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
    EXPECT_FALSE(Exists(temp.File("A\\A")));
}

TEST(CreateDirectoryTree, FailsOnAMissingDriveOrAnOverlongPath)
{
    char drive = UnusedDrive();
    ASSERT_NE(drive, 0);
    std::string onMissing = std::string(1, drive) + ":\\Quorvex\\Data";
    EXPECT_FALSE(CreateDirectoryTree(onMissing.c_str()));

    TempDir temp;
    std::string base = temp.File("long");
    std::string overlong = base + "\\" + std::string(MaxPathLength + 1 - base.size(), 'x');
    ASSERT_EQ(overlong.size(), static_cast<size_t>(MaxPathLength + 2));
    EXPECT_FALSE(CreateDirectoryTree(overlong.c_str()));
    EXPECT_FALSE(Exists(base));
}

TEST(CreateDirectoryTree, FailsUnderAFile)
{
    TempDir temp;
    WriteWholeFile(temp.File("file"), "x");
    EXPECT_FALSE(CreateDirectoryTree(temp.File("file\\sub").c_str()));
}

TEST(RemoveDirectoryChain, RemovesEmptyLevelsAndStopsAtTheFirstFull)
{
    TempDir temp;
    WriteWholeFile(temp.File("keep.txt"), "x");
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Quorvex\\Database\\Sub").c_str()));
    std::string before = CurrentDirectory();

    // The temporary directory holds keep.txt: the walk stops there.
    EXPECT_FALSE(RemoveDirectoryChain(temp.File("Quorvex\\Database\\Sub").c_str()));
    EXPECT_FALSE(Exists(temp.File("Quorvex")));
    EXPECT_TRUE(IsDirectory(temp.Path().string()));
    EXPECT_TRUE(Exists(temp.File("keep.txt")));
    EXPECT_EQ(CurrentDirectory(), before);
}

TEST(RemoveDirectoryChain, LeavesADirectoryWithFilesAndAcceptsAMissingOne)
{
    TempDir temp;
    ASSERT_TRUE(CreateDirectoryTree(temp.File("Full").c_str()));
    WriteWholeFile(temp.File("Full\\data.bin"), "x");

    EXPECT_FALSE(RemoveDirectoryChain(temp.File("Full").c_str()));
    EXPECT_TRUE(Exists(temp.File("Full\\data.bin")));
    EXPECT_TRUE(RemoveDirectoryChain(temp.File("Missing").c_str()));
    EXPECT_TRUE(IsDirectory(temp.Path().string()));
}

namespace {

// What the system itself calls the long form, to compare against.
std::string SystemLongName(const std::string& path)
{
    char buffer[MAX_PATH];
    DWORD n = GetLongPathNameA(path.c_str(), buffer, MAX_PATH);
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
    ASSERT_EQ(shortDir.find("Database Folder"), std::string::npos) << shortDir;

    Str out("before");
    ASSERT_TRUE(LongPathName(shortDir.c_str(), out));
    EXPECT_EQ(std::string(out.CStr()), SystemLongName(longDir + "\\Database Folder"));
    EXPECT_NE(std::string(out.CStr()).find("\\Program Files Of Quorvex\\Database Folder"), std::string::npos)
        << out.CStr();
}

TEST(LongPathName, TakesTheLetterCaseStoredOnDisk)
{
    TempDir temp;
    std::string dir = temp.File("MixedCase");
    ASSERT_TRUE(CreateDirectoryTree(dir.c_str()));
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
