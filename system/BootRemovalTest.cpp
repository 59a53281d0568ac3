#include "system/BootRemoval.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const char SessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

// The pending operations as text, each string ended by "|"; "" without the
// value.
std::string Pending()
{
    char data[65536];
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                     data, &size) != ERROR_SUCCESS)
        return "";
    std::string text(data, size > 0 ? size - 1 : 0);
    for (char& c : text)
        c = c == '\0' ? '|' : c;
    return text;
}

// The value as the test found it comes back at its end, so that the
// prefix's next start deletes nothing of the test's.
class SavedPending {
public:
    SavedPending()
    {
        size = sizeof data;
        had = RegGetValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                           nullptr, data, &size) == ERROR_SUCCESS;
    }
    ~SavedPending()
    {
        if (had)
            RegSetKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations", REG_MULTI_SZ, data,
                            size);
        else
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    }

private:
    char data[65536];
    DWORD size = 0;
    bool had = false;
};

}  // namespace

TEST(BootRemoval, KeepTakesBackOnlyThatPathsDeletion)
{
    SavedPending saved;
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    const char* program = "C:\\kit-boot\\Quorvex\\Uninstall.exe";
    const char* folder = "C:\\kit-boot\\Quorvex";
    const char* other = "C:\\kit-boot\\Other.exe";
    ASSERT_TRUE(RemoveAtNextStart(Str(program)));
    ASSERT_TRUE(RemoveAtNextStart(Str(other)));
    ASSERT_TRUE(MoveFileExA("C:\\kit-boot\\a.new", "C:\\kit-boot\\a.dll", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(RemoveAtNextStart(Str(folder)));
    const std::string all = std::string("\\??\\") + program + "||\\??\\" + other +
                            "||\\??\\C:\\kit-boot\\a.new|\\??\\C:\\kit-boot\\a.dll|\\??\\" + folder + "||";
    ASSERT_EQ(all, Pending());

    // Letter case aside, the program's deletion goes, and nothing else.
    KeepAtNextStart(Str("c:\\KIT-BOOT\\quorvex\\uninstall.exe"));
    EXPECT_EQ(std::string("\\??\\") + other + "||\\??\\C:\\kit-boot\\a.new|\\??\\C:\\kit-boot\\a.dll|\\??\\" +
                  folder + "||",
              Pending());
    // A rename's source is no deletion; a path never asked for changes
    // nothing.
    KeepAtNextStart(Str("C:\\kit-boot\\a.new"));
    KeepAtNextStart(Str("C:\\kit-boot\\Missing"));
    KeepAtNextStart(Str(""));
    KeepAtNextStart(Str(folder));
    KeepAtNextStart(Str(other));
    EXPECT_EQ("\\??\\C:\\kit-boot\\a.new|\\??\\C:\\kit-boot\\a.dll|", Pending());
}

TEST(BootRemoval, TheLastDeletionTakenBackTakesTheValueAway)
{
    SavedPending saved;
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    ASSERT_TRUE(RemoveAtNextStart(Str("C:\\kit-boot\\Uninstall.exe")));
    KeepAtNextStart(Str("C:\\kit-boot\\Uninstall.exe"));
    EXPECT_EQ("", Pending());
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManager, 0, KEY_READ, &key));
    EXPECT_NE(ERROR_SUCCESS, RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST(BootRemoval, KeepWithinTakesBackTheFolderAndWhatLiesInsideIt)
{
    SavedPending saved;
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    // What an uninstall that met a file in use leaves to the next start,
    // beside a neighbour whose name begins with the folder's.
    const char* asked[] = {"C:\\kit-boot\\Quorvex\\Engine\\QUORVEX.EXE", "C:\\kit-boot\\Quorvex\\Engine",
                           "C:\\kit-boot\\Quorvex\\Uninstall.log", "C:\\kit-boot\\Quorvex\\Uninstall.exe",
                           "C:\\kit-boot\\Quorvex", "C:\\kit-boot\\Quorvex Tools\\Tool.exe", "C:\\kit-boot"};
    for (const char* path : asked)
        ASSERT_TRUE(RemoveAtNextStart(Str(path)));
    ASSERT_TRUE(MoveFileExA("C:\\kit-boot\\Quorvex\\a.new", "C:\\kit-boot\\Quorvex\\a.dll",
                            MOVEFILE_DELAY_UNTIL_REBOOT));

    DynArray<Str> takenBack;
    KeepAtNextStartWithin(Str("c:\\KIT-BOOT\\quorvex"), takenBack);
    // The folder above, the neighbour and the rename stay.
    EXPECT_EQ("\\??\\C:\\kit-boot\\Quorvex Tools\\Tool.exe||\\??\\C:\\kit-boot||"
              "\\??\\C:\\kit-boot\\Quorvex\\a.new|\\??\\C:\\kit-boot\\Quorvex\\a.dll|",
              Pending());
    // What was taken back, in the order it was asked for.
    std::vector<std::string> back;
    for (int i = 0; i < takenBack.Count(); ++i)
        back.push_back(takenBack[i].CStr());
    EXPECT_EQ((std::vector<std::string>{asked[0], asked[1], asked[2], asked[3], asked[4]}), back);
}
