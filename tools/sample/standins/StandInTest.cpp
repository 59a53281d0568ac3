// Starts each stand-in with an argument, finds its window, reads the
// argument back from it and closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/Robot.h"

namespace {

std::string OwnDirectory()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.rfind('\\'));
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
    robot::Process process = robot::Process::Start(program, "", c.arguments);
    ASSERT_TRUE(process.Started()) << program;
    HWND window = robot::WaitProcessWindow(process.Id());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(robot::Text(window), c.title);
    // 100 is ArgumentsId in StandIn.cpp; the two must change together.
    EXPECT_EQ(robot::Text(GetDlgItem(window, 100)), c.shown);

    // The default handling of WM_CLOSE destroys the window, and WM_DESTROY then posts quit code 0,
    // which becomes the exit code.
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(process.WaitExit(10000, exitCode));
    EXPECT_EQ(exitCode, 0u);
}

// The last row shows that blanks before the argument are dropped while its own quotes stay.
const Case cases[] = {
    {"QUORVEX.EXE", "Quorvex Engine", " -play Database\\Database.kyb", "-play Database\\Database.kyb"},
    {"QUORVEX.EXE", "Quorvex Engine", "", "(no file or arguments)"},
    {"Editor.exe", "Quorvex Editor", "   \"C:\\Quorvex\\Test\\Scenes\\TEST.EDI\"", "\"C:\\Quorvex\\Test\\Scenes\\TEST.EDI\""},
};

INSTANTIATE_TEST_SUITE_P(SampleProduct, StandIn, testing::ValuesIn(cases));

}  // namespace
