#include "system/BootRemoval.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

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
        // Goes in as the buffer's capacity and comes out as the bytes read, which is the length
        // the destructor writes back.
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

std::vector<std::string> Texts(const DynArray<Str>& paths)
{
    std::vector<std::string> texts;
    for (int i = 0; i < paths.Count(); ++i)
        texts.push_back(paths[i].CStr());
    return texts;
}

// A take-back of path alone: no folder holds it.
void KeepAlone(const char* path, const Str& record)
{
    DynArray<Str> takenBack;
    KeepAtNextStartWithin(Str(path), record, takenBack);
    ForgetTakenBack(record);
}

}  // namespace

TEST(BootRemoval, KeepTakesBackOnlyThatPathsDeletion)
{
    SavedPending saved;
    TempDir temp;
    const Str record(temp.File("taken-back.txt").c_str());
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
    KeepAlone("c:\\KIT-BOOT\\quorvex\\uninstall.exe", record);
    EXPECT_EQ(std::string("\\??\\") + other + "||\\??\\C:\\kit-boot\\a.new|\\??\\C:\\kit-boot\\a.dll|\\??\\" +
                  folder + "||",
              Pending());
    // A rename's source is no deletion; a path never asked for changes
    // nothing.
    for (const char* path : {"C:\\kit-boot\\a.new", "C:\\kit-boot\\Missing", "", folder, other})
        KeepAlone(path, record);
    EXPECT_EQ("\\??\\C:\\kit-boot\\a.new|\\??\\C:\\kit-boot\\a.dll|", Pending());
}

TEST(BootRemoval, TheLastDeletionTakenBackTakesTheValueAway)
{
    SavedPending saved;
    TempDir temp;
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    ASSERT_TRUE(RemoveAtNextStart(Str("C:\\kit-boot\\Uninstall.exe")));
    KeepAlone("C:\\kit-boot\\Uninstall.exe", Str(temp.File("taken-back.txt").c_str()));
    EXPECT_EQ("", Pending());
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManager, 0, KEY_READ, &key));
    EXPECT_NE(ERROR_SUCCESS, RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST(BootRemoval, KeepWithinTakesBackTheFolderAndWhatLiesInsideIt)
{
    SavedPending saved;
    TempDir temp;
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
    const std::string record = temp.File("taken-back.txt");
    KeepAtNextStartWithin(Str("c:\\KIT-BOOT\\quorvex"), Str(record.c_str()), takenBack);
    // The folder above, the neighbour and the rename stay.
    EXPECT_EQ("\\??\\C:\\kit-boot\\Quorvex Tools\\Tool.exe||\\??\\C:\\kit-boot||"
              "\\??\\C:\\kit-boot\\Quorvex\\a.new|\\??\\C:\\kit-boot\\Quorvex\\a.dll|",
              Pending());
    // What was taken back, in the order it was asked for, and written down.
    const std::vector<std::string> back{asked[0], asked[1], asked[2], asked[3], asked[4]};
    EXPECT_EQ(back, Texts(takenBack));
    std::string lines;
    for (const std::string& path : back)
        lines += path + "\r\n";
    EXPECT_EQ(lines, ReadWholeFile(record));
}

// A run cut off after its take-back leaves the deletions written in its
// folder: the next run takes them up though the system's list holds them
// no longer, and asks again, when it fails, for those still there, in
// their order and after what was asked for since.
TEST(BootRemoval, ATakeBackCutOffIsAskedAgainByTheNextRun)
{
    SavedPending saved;
    TempDir temp;
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    const std::string dir = temp.File("Quorvex");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir + "\\Engine").c_str(), nullptr));
    const std::vector<std::string> left{dir + "\\Engine\\QUORVEX.EXE", dir + "\\Engine", dir + "\\Uninstall.log",
                                        dir};
    WriteWholeFile(left[0], "engine");
    WriteWholeFile(left[2], "log");
    for (const std::string& path : left)
        ASSERT_TRUE(RemoveAtNextStart(Str(path.c_str())));
    const Str record((dir + "\\Uninstall.del").c_str());

    DynArray<Str> first;
    KeepAtNextStartWithin(Str(dir.c_str()), record, first);
    EXPECT_EQ("", Pending());
    // Cut off here. Another program asks for a deletion of its own, and a
    // file of the list goes meanwhile.
    ASSERT_TRUE(RemoveAtNextStart(Str("C:\\kit-boot\\Other.exe")));
    ASSERT_TRUE(DeleteFileA(left[2].c_str()));

    DynArray<Str> next;
    KeepAtNextStartWithin(Str(dir.c_str()), record, next);
    EXPECT_EQ((std::vector<std::string>{left[0], left[1], left[3]}), Texts(next));
    EXPECT_EQ("\\??\\C:\\kit-boot\\Other.exe||", Pending());
    AskAgainAtNextStart(next, record);
    EXPECT_EQ("\\??\\C:\\kit-boot\\Other.exe||\\??\\" + left[0] + "||\\??\\" + left[1] + "||\\??\\" + left[3] + "||",
              Pending());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(record.CStr()));

    // A run that succeeds forgets them: the next one finds nothing.
    DynArray<Str> after;
    KeepAtNextStartWithin(Str(dir.c_str()), record, after);
    ForgetTakenBack(record);
    DynArray<Str> none;
    KeepAtNextStartWithin(Str(dir.c_str()), record, none);
    EXPECT_EQ(3, after.Count());
    EXPECT_EQ(0, none.Count());
    EXPECT_EQ("\\??\\C:\\kit-boot\\Other.exe||", Pending());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(record.CStr()));
}

// The record is a file in the install directory, which the system's
// deletions would follow anywhere: only the directory and entries of its
// own inside it, still there, are taken from it.
TEST(BootRemoval, ARecordNamesNothingOutsideItsDirectory)
{
    TempDir temp;
    const std::string dir = temp.File("Quorvex");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    const std::string inside = dir + "\\Engine.exe";
    const std::string outside = temp.File("Beside.txt");
    WriteWholeFile(inside, "ours");
    // What a power cut leaves of a line: a folder's name, then NULs.
    ASSERT_TRUE(CreateDirectoryA((dir + "\\Test").c_str(), nullptr));
    WriteWholeFile(outside, "not ours");
    const std::string record = dir + "\\Uninstall.del";
    WriteWholeFile(record, outside + "\r\n" + dir + "\\..\\Beside.txt\r\n" + dir + "\\Missing.exe\r\n" +
                               dir + "\\Test" + std::string(3, '\0') + "\r\n" + "Engine.exe\r\n" +
                               inside + "\r\n" + dir + "\r\nC:\\Windows\r\n" + inside + "\r\n" + dir.substr(0, 6));
    DynArray<Str> paths;
    ReadTakenBack(Str(record.c_str()), Str(dir.c_str()), paths);
    EXPECT_EQ((std::vector<std::string>{inside, dir}), Texts(paths));
}
