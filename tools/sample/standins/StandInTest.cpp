// Starts each stand-in with an argument, finds its window by title, reads
// the argument back from it and closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string OwnDirectory()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.rfind('\\'));
}

struct Found {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param)
{
    Found* found = reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == found->processId && IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

std::string TextOf(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

struct Case {
    const char* program;
    const char* title;
    const char* arguments;  // as given after the program's name
    const char* shown;
};

class StandIn : public testing::TestWithParam<Case> {};

TEST_P(StandIn, ShowsItsNameAndArguments)
{
    const Case& c = GetParam();
    std::string program = OwnDirectory() + "\\" + c.program;
    std::string commandLine = "\"" + program + "\"" + c.arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << program;
    WaitForInputIdle(process.hProcess, 10000);
    Found found = {process.dwProcessId, nullptr};
    // Bounded poll: the window appears once the program has started.
    for (int i = 0; i < 200 && found.window == nullptr; ++i) {
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&found));
        if (found.window == nullptr)
            Sleep(50);
    }
    ASSERT_NE(found.window, nullptr);
    EXPECT_EQ(TextOf(found.window), c.title);
    EXPECT_EQ(TextOf(GetDlgItem(found.window, 100)), c.shown);

    PostMessageA(found.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

const Case cases[] = {
    {"QUORVEX.EXE", "Quorvex Engine", " -play Database\\Database.kyb", "-play Database\\Database.kyb"},
    {"QUORVEX.EXE", "Quorvex Engine", "", "(no file or arguments)"},
    {"Editor.exe", "Quorvex Editor", "   \"C:\\Quorvex\\Test\\Scenes\\TEST.EDI\"", "\"C:\\Quorvex\\Test\\Scenes\\TEST.EDI\""},
};

INSTANTIATE_TEST_SUITE_P(SampleProduct, StandIn, testing::ValuesIn(cases));

}  // namespace
