#include "system/Shortcuts.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "tests/support/HostLink.h"
#include "tests/support/ShortcutFile.h"
#include "tests/support/TempDir.h"

namespace {

class ComScope {
public:
    ComScope() { ok = SUCCEEDED(CoInitialize(nullptr)); }
    ~ComScope()
    {
        if (ok)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Ok() const { return ok; }

private:
    bool ok;
};

// The show command as stored in the link file's header (a 32-bit field at
// offset 0x3C of the 0x4C-byte header). Wine's link object reports "normal"
// after loading whatever the file holds, so the file is read directly.
int StoredShowCommand(const std::string& fileName)
{
    std::string raw = ReadWholeFile(fileName);
    if (raw.size() < 0x4C || raw[0] != 0x4C)
        return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + 0x3C;
    return static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24);
}

bool FileThere(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(com.Ok());
        CreateDirectoryA(temp.File("Quorvex").c_str(), nullptr);
        WriteWholeFile(temp.File("Quorvex\\Editor.exe"), "MZ");
        WriteWholeFile(temp.File("Quorvex\\Uninstall.exe"), "MZ");
        target = temp.File("Quorvex\\Editor.exe");
        installDir = temp.File("Quorvex");
    }

    ComScope com;
    TempDir temp;
    std::string target;
    std::string installDir;
};

}  // namespace

TEST(ShortcutFileName, AppendsTheExtensionAfterTheWholeBasePath)
{
    EXPECT_STREQ(ShortcutFileName("C:\\Menu\\Editor", false).CStr(), "C:\\Menu\\Editor.LNK");
    EXPECT_STREQ(ShortcutFileName("C:\\Menu\\Editor", true).CStr(), "C:\\Menu\\Editor.PIF");
    EXPECT_STREQ(ShortcutFileName("C:\\Menu\\Notes.old", false).CStr(), "C:\\Menu\\Notes.old.LNK");
}

TEST_F(ShortcutTest, SavesEveryFieldItIsGiven)
{
    Str base(temp.File("Quorvex Editor").c_str());
    Str workDir(temp.Path().string().c_str());
    Str args("-play Database\\Database.kyb");
    Str icon(temp.File("Quorvex\\Uninstall.exe").c_str());
    Str description("Opens the editor");
    WORD hotKey = MAKEWORD('Q', HOTKEYF_CONTROL | HOTKEYF_ALT);

    ASSERT_TRUE(CreateShortcut(base, false, target.c_str(), &workDir, &args, &icon, 3, &description, hotKey,
                               SW_SHOWMAXIMIZED));
    ShortcutFile c = ReadShortcutFile(temp.File("Quorvex Editor.LNK"));
    ASSERT_TRUE(c.loaded);
    EXPECT_EQ(c.target, target);
    EXPECT_EQ(c.workingDirectory, workDir.CStr());
    EXPECT_EQ(c.arguments, args.CStr());
    EXPECT_EQ(c.iconFile, icon.CStr());
    EXPECT_EQ(c.iconIndex, 3);
    EXPECT_EQ(c.description, description.CStr());
    EXPECT_EQ(c.hotKey, hotKey);
    EXPECT_EQ(StoredShowCommand(temp.File("Quorvex Editor.LNK")), SW_SHOWMAXIMIZED);
}

TEST_F(ShortcutTest, FillsAbsentFieldsAsTheInstallNeedsThem)
{
    Str base(temp.File("Quorvex").c_str());  // a shortcut beside the folder of the same name
    Str args("");
    ASSERT_TRUE(CreateShortcut(base, false, target.c_str(), nullptr, &args, nullptr, 1, nullptr, 0, 0));
    ShortcutFile c = ReadShortcutFile(temp.File("Quorvex.LNK"));
    ASSERT_TRUE(c.loaded);
    EXPECT_EQ(c.target, target);
    EXPECT_EQ(c.workingDirectory, installDir);
    EXPECT_EQ(c.arguments, "");
    EXPECT_EQ(c.iconFile, target);
    EXPECT_EQ(c.iconIndex, 1);
    EXPECT_EQ(c.description, "");
    EXPECT_EQ(c.hotKey, 0);
    EXPECT_EQ(StoredShowCommand(temp.File("Quorvex.LNK")), 0);
}

TEST_F(ShortcutTest, TakesNoWorkingDirectoryFromATargetWithoutBackslash)
{
    Str base(temp.File("Bare").c_str());
    ASSERT_TRUE(CreateShortcut(base, false, "notepad.exe", nullptr, nullptr, nullptr, 0, nullptr, 0, 0));
    ShortcutFile c = ReadShortcutFile(temp.File("Bare.LNK"));
    ASSERT_TRUE(c.loaded);
    EXPECT_EQ(c.workingDirectory, "");
}

TEST_F(ShortcutTest, NamesTheFileByTheFlagAndKeepsDotsInTheName)
{
    struct Case {
        const char* name;
        bool pif;
        const char* file;
        const char* other;
    };
    const Case cases[] = {
        {"Engine", true, "Engine.PIF", "Engine.LNK"},
        {"Engine", false, "Engine.LNK", "Engine.PIF"},
        {"Notes.old", false, "Notes.old.LNK", "Notes.LNK"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        Str base(folder.File(c.name).c_str());
        ASSERT_TRUE(CreateShortcut(base, c.pif, target.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0, 0))
            << c.file;
        EXPECT_TRUE(ReadShortcutFile(folder.File(c.file)).loaded) << c.file;
        EXPECT_EQ(ReadShortcutFile(folder.File(c.file)).target, target) << c.file;
        EXPECT_FALSE(FileThere(folder.File(c.other))) << c.file;
    }
}

TEST_F(ShortcutTest, FailsWhenTheFolderIsMissing)
{
    Str base(temp.File("Missing Folder\\Editor").c_str());
    EXPECT_FALSE(CreateShortcut(base, false, target.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0, 0));
    EXPECT_FALSE(FileThere(temp.File("Missing Folder")));
}

TEST_F(ShortcutTest, RemovesExactlyTheFileItsFlagNames)
{
    Str base(temp.File("Both").c_str());
    ASSERT_TRUE(CreateShortcut(base, false, target.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0, 0));
    ASSERT_TRUE(CreateShortcut(base, true, target.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0, 0));

    EXPECT_TRUE(RemoveShortcut(base, true));
    EXPECT_FALSE(FileThere(temp.File("Both.PIF")));
    EXPECT_TRUE(FileThere(temp.File("Both.LNK")));
    EXPECT_FALSE(RemoveShortcut(base, true));

    EXPECT_TRUE(RemoveShortcut(base, false));
    EXPECT_FALSE(FileThere(temp.File("Both.LNK")));
    EXPECT_FALSE(RemoveShortcut(base, false));
    EXPECT_TRUE(FileThere(target));
}

TEST(RemoveShortcut, LeavesALinkInPlaceOfTheShortcutAndWhatItLeadsTo)
{
    TempDir temp;
    if (UnixPath(temp.Path().string()).empty())
        GTEST_SKIP() << "host links need Wine";
    ASSERT_TRUE(CreateDirectoryA(temp.File("Menu").c_str(), nullptr));
    WriteWholeFile(temp.File("victim.txt"), "keep me");
    ASSERT_TRUE(MakeHostLink(temp.File("Menu\\Editor.LNK"), "../victim.txt"));

    EXPECT_FALSE(RemoveShortcut(Str(temp.File("Menu\\Editor").c_str()), false));
    EXPECT_EQ(ReadWholeFile(temp.File("victim.txt")), "keep me");
    // Removed from the host side: the temporary directory's own removal
    // would follow the link.
    EXPECT_TRUE(RemoveHostTree(temp.Path().string()));
}
