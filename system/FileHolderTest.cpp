#include "system/FileHolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <restartmanager.h>

#include <string>

#include "system/Handles.h"
#include "tests/support/TempDir.h"

TEST(FileHolder, NamesNoneForAFileNoProgramHoldsOrOneThatIsNotThere)
{
    TempDir temp;
    WriteWholeFile(temp.File("free.txt"), "free");
    for (const std::string& path : {temp.File("free.txt"), temp.File("missing.txt")}) {
        Str name("untouched");
        EXPECT_FALSE(ProgramHoldingFile(Str(path.c_str()), name)) << path;
        EXPECT_STREQ("untouched", name.CStr()) << path;
    }
}

// What the system's own Restart Manager says of a file, asked here
// directly: the first process it lists as holding it, by its name, or
// nothing. Fails the test where the system has a Restart Manager that
// cannot be asked.
struct SystemAnswer {
    bool asked = false;
    UINT processes = 0;
    std::string firstName;
};

SystemAnswer AskRestartManager(const std::string& path)
{
    SystemAnswer answer;
    HMODULE library = LoadLibraryA("rstrtmgr.dll");
    if (library == nullptr)
        return answer;
    using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using EndSession = DWORD(WINAPI*)(DWORD);
    using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    auto start = reinterpret_cast<StartSession>(reinterpret_cast<void*>(GetProcAddress(library, "RmStartSession")));
    auto end = reinterpret_cast<EndSession>(reinterpret_cast<void*>(GetProcAddress(library, "RmEndSession")));
    auto add =
        reinterpret_cast<RegisterResources>(reinterpret_cast<void*>(GetProcAddress(library, "RmRegisterResources")));
    auto list = reinterpret_cast<GetList>(reinterpret_cast<void*>(GetProcAddress(library, "RmGetList")));
    if (start != nullptr && end != nullptr && add != nullptr && list != nullptr) {
        DWORD session = 0;
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), start(&session, 0, key));
        std::wstring wide(path.begin(), path.end());
        LPCWSTR files[1] = {wide.c_str()};
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), add(session, 1, files, 0, nullptr, 0, nullptr));
        RM_PROCESS_INFO processes[8] = {};
        UINT needed = 0;
        UINT count = 8;
        DWORD reasons = 0;
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), list(session, &needed, &count, processes, &reasons));
        answer.asked = true;
        answer.processes = count;
        if (count > 0) {
            char name[4 * (CCH_RM_MAX_APP_NAME + 1)] = {};
            WideCharToMultiByte(CP_ACP, 0, processes[0].strAppName, -1, name, sizeof name, nullptr, nullptr);
            answer.firstName = name;
        }
        end(session);
    }
    FreeLibrary(library);
    return answer;
}

TEST(FileHolder, AFileThisProgramHoldsIsNamedAsTheSystemNamesIt)
{
    TempDir temp;
    WriteWholeFile(temp.File("held.txt"), "held");
    KernelHandle held(CreateFileA(temp.File("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(static_cast<bool>(held));
    SystemAnswer system = AskRestartManager(temp.File("held.txt"));
    Str name("untouched");
    bool named = ProgramHoldingFile(Str(temp.File("held.txt").c_str()), name);
    if (system.processes > 0) {
        // The name the system gives, where it gives one; Windows lists this
        // test program.
        EXPECT_EQ(!system.firstName.empty(), named);
        EXPECT_EQ(system.firstName.empty() ? std::string("untouched") : system.firstName, name.CStr());
        return;
    }
    // Where the system lists no holder, nothing is named, and the name is
    // left as it was.
    EXPECT_FALSE(named) << name.CStr();
    EXPECT_STREQ("untouched", name.CStr());
    GTEST_SKIP() << (system.asked ? "this system's Restart Manager lists no process for a file this program holds "
                                    "(Wine's answers every question with an empty list)"
                                  : "this system has no Restart Manager")
                 << ": that the holder is named as the system names it cannot be shown here";
}

TEST(FileHolder, HeldOpenOnlyWhileAProgramKeepsOthersFromWriting)
{
    TempDir temp;
    WriteWholeFile(temp.File("file.txt"), "bytes");
    CreateDirectoryA(temp.File("folder").c_str(), nullptr);
    const Str file(temp.File("file.txt").c_str());
    struct Case {
        const char* name;
        DWORD share;
        bool held;
    } cases[] = {
        {"no sharing", 0, true},
        {"readers only", FILE_SHARE_READ, true},
        {"readers and deleters", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
        {"readers and writers, as a C library reads", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const Case& c : cases) {
        KernelHandle holder(
            CreateFileA(file.CStr(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(static_cast<bool>(holder)) << c.name;
        EXPECT_EQ(c.held, FileHeldOpen(file)) << c.name;
    }
    // Free again, untouched; refused for other reasons is not held.
    EXPECT_FALSE(FileHeldOpen(file));
    EXPECT_EQ("bytes", ReadWholeFile(temp.File("file.txt")));
    ASSERT_TRUE(SetFileAttributesA(file.CStr(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(FileHeldOpen(file));
    SetFileAttributesA(file.CStr(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FileHeldOpen(Str(temp.File("folder").c_str())));
    EXPECT_FALSE(FileHeldOpen(Str(temp.File("missing.txt").c_str())));
}
