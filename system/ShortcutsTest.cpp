/*
 * Runs shortcut creation, naming and removal on real files in a temporary directory and checks
 * what ends up on disk. The fixture lays out a small install folder with two stub programs. Its
 * tests write links with CreateShortcut, then read them back through ReadShortcutFile, or straight
 * from the header bytes where a loaded link would not show what was stored. The removal tests look
 * at which files are left. Creating a link needs COM, so those tests share the fixture that starts
 * it; naming and link refusal are tested without it.
 */
#include "system/Shortcuts.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "tests/support/ComScope.h"
#include "tests/support/HostLink.h"
#include "tests/support/ShortcutFile.h"
#include "tests/support/TempDir.h"

namespace {

// A 32-bit field of the link file's 0x4C-byte header: the link flags at
// 0x14, the show command at 0x3C. Wine's link object reports "normal" as the
// show command after loading whatever the file holds, so the file is read
// directly. -1 when the file has no such header.
long long StoredHeaderField(const std::string& fileName, size_t offset)
{
    std::string raw = ReadWholeFile(fileName);
    // The size is checked first, so the fields read here, up to 0x3C + 4 = 0x40, lie inside the
    // data. The header begins with its own size, hence 0x4C in the first byte.
    if (raw.size() < 0x4C || raw[0] != 0x4C)
        return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + offset;
    // Low byte first. The top byte is widened before its shift, so a field with its highest bit
    // set stays positive and cannot be mistaken for -1.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<long long>(p[3]) << 24;
}

// The -1 of a file without a header passes through; it equals none of the show commands the tests
// expect.
int StoredShowCommand(const std::string& fileName)
{
    return static_cast<int>(StoredHeaderField(fileName, 0x3C));
}

// True for a folder as well as a file, which the missing folder test relies on.
bool FileThere(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so no test creates a link
        // without COM.
        ASSERT_TRUE(com.Ok());
        CreateDirectoryA(temp.File("Quorvex").c_str(), nullptr);
        // The stubs only have to exist as files; nothing here starts them.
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
    // Each text differs from its default: this is not the target's folder, and the icon below is
    // not the target. A value that was dropped and filled in would therefore show.
    Str workDir(temp.Path().string().c_str());
    Str args("-play Database\\Database.kyb");
    Str icon(temp.File("Quorvex\\Uninstall.exe").c_str());
    Str description("Opens the editor");
    // The key goes in the low byte and the modifiers in the high one: 0x51 for Q, 2 | 4 for
    // Control and Alt, together 0x0651.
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
    // Given but empty, unlike the null description; both have to read back as empty text.
    Str args("");
    // The icon index stays 1 although the icon file falls back to the target, and show command 0
    // must be stored as 0, not turned into a normal window.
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

// The link info block holds the target's path in the writer's code page
// only, which a reader in another code page takes for another path: a link
// to a target outside ASCII goes without it and is read from its item ids,
// in full.
TEST_F(ShortcutTest, WritesNoLinkInfoForATargetOutsideAscii)
{
    struct Case {
        const wchar_t* folder;
        bool linkInfo;
    };
    // The plain folder is the control: it shows that the link object does write the block, so its
    // absence in the second case comes from DropLinkInfo. IsAscii looks at the whole target, the
    // temporary directory's path included.
    const Case cases[] = {
        {L"Plain", true},
        {L"Caf\u00e9 Quorvex", false},
    };
    for (const Case& c : cases) {
        char folder[MAX_PATH];
        BOOL lossy = FALSE;
        // A replaced letter would name another folder than the table does. The skip leaves the
        // whole test, not just this round.
        if (WideCharToMultiByte(CP_ACP, 0, c.folder, -1, folder, MAX_PATH, nullptr, &lossy) == 0 || lossy)
            GTEST_SKIP() << "this code page has no letter of the folder's name";
        // Joined as bytes of this code page, which the temporary folder's
        // own path (std::filesystem's narrow text is UTF-8) need not be.
        std::string dir = temp.Path().string() + "\\" + folder;
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
        std::string program = dir + "\\Editor.exe";
        WriteWholeFile(program, "MZ");
        Str args("-play");
        Str base((dir + "\\Editor").c_str());
        ASSERT_TRUE(CreateShortcut(base, false, program.c_str(), nullptr, &args, nullptr, 2, nullptr, 0, 0)) << dir;

        std::string file = dir + "\\Editor.LNK";
        // DropLinkInfo clears this flag and cuts the block out together. The flag is checked here;
        // the reading below shows that the remaining bytes still form a whole link.
        EXPECT_EQ((StoredHeaderField(file, 0x14) & SLDF_HAS_LINK_INFO) != 0, c.linkInfo) << dir;
        ShortcutFile read = ReadShortcutFile(file);
        ASSERT_TRUE(read.loaded) << dir;
        EXPECT_EQ(read.target, program);
        EXPECT_EQ(read.workingDirectory, dir);
        EXPECT_EQ(read.arguments, "-play");
        EXPECT_EQ(read.iconFile, program);
        EXPECT_EQ(read.iconIndex, 2);
    }
}

TEST_F(ShortcutTest, TakesNoWorkingDirectoryFromATargetWithoutBackslash)
{
    Str base(temp.File("Bare").c_str());
    // With no backslash there is no folder to take, so the default is empty text rather than the
    // current directory.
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
        // The file that must not appear: the one of the opposite flag, or the one left if the
        // extension replaced what follows the last dot.
        const char* other;
    };
    const Case cases[] = {
        {"Engine", true, "Engine.PIF", "Engine.LNK"},
        {"Engine", false, "Engine.LNK", "Engine.PIF"},
        {"Notes.old", false, "Notes.old.LNK", "Notes.LNK"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, since Engine.PIF from the first would be the forbidden
        // file of the second.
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
    // The failed save must not have made the folder on its way.
    EXPECT_FALSE(FileThere(temp.File("Missing Folder")));
}

TEST_F(ShortcutTest, RemovesExactlyTheFileItsFlagNames)
{
    Str base(temp.File("Both").c_str());
    ASSERT_TRUE(CreateShortcut(base, false, target.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0, 0));
    ASSERT_TRUE(CreateShortcut(base, true, target.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0, 0));

    // Both files share a base path, so only the flag tells them apart. Repeating a removal returns
    // false because the file is already gone.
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
    // The relative path starts at the link's own folder, so it leads from Menu up to victim.txt.
    ASSERT_TRUE(MakeHostLink(temp.File("Menu\\Editor.LNK"), "../victim.txt"));

    EXPECT_FALSE(RemoveShortcut(Str(temp.File("Menu\\Editor").c_str()), false));
    // The content is compared, not mere presence, so a target emptied through the link would fail
    // too.
    EXPECT_EQ(ReadWholeFile(temp.File("victim.txt")), "keep me");
    // Removed from the host side: the temporary directory's own removal
    // would follow the link.
    EXPECT_TRUE(RemoveHostTree(temp.Path().string()));
}
