#include "autorun/Launch.h"

#include <gtest/gtest.h>

#include <string>

#include "system/Paths.h"
#include "tests/e2e/Robot.h"

namespace {

// Not in every SDK's headers.
constexpr DWORD ElevationRequired = 740;

}  // namespace

// The shell's answer to INSTALL as the launcher reads it. The elevation
// prompt cannot be declined under Wine, so the decline is the error code the
// shell reports for it (ERROR_CANCELLED) and the rest are real launches.

TEST(Launch, OnlyTheDeclinedElevationPromptIsTakenAsDeclined)
{
    struct Case {
        bool ok;
        DWORD error;
        LaunchResult result;
    };
    const Case cases[] = {
        {true, ERROR_SUCCESS, LaunchResult::Started},
        // Whatever error was left over from before, success is success.
        {true, ERROR_CANCELLED, LaunchResult::Started},
        {false, ERROR_CANCELLED, LaunchResult::Declined},
        {false, ERROR_FILE_NOT_FOUND, LaunchResult::Failed},
        {false, ERROR_PATH_NOT_FOUND, LaunchResult::Failed},
        {false, ERROR_ACCESS_DENIED, LaunchResult::Failed},
        // What CreateProcess says of a program that needs elevation: the
        // shell turns it into the prompt, so reaching us it is a failure.
        {false, ElevationRequired, LaunchResult::Failed},
        {false, ERROR_BAD_EXE_FORMAT, LaunchResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ok << " " << c.error);
        EXPECT_EQ(c.result, LaunchResultOf(c.ok, c.error));
    }
}

TEST(Launch, AMissingProgramFailsAndIsNotADecline)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    EXPECT_EQ(LaunchResult::Failed, OpenProgram(dir, "No Such Setup.exe"));
    EXPECT_EQ(LaunchResult::Failed, OpenProgram(Str(), "stand_in_setup.exe"));
}

TEST(Launch, AProgramBesideStarts)
{
    Str dir;
    ASSERT_TRUE(ModuleDirectory(dir));
    ASSERT_EQ(LaunchResult::Started, OpenProgram(dir, "stand_in_setup.exe"));
    // The stand-in's window appears; closing it ends the program.
    HWND window = robot::WaitWindow("Stand-in Setup");
    ASSERT_NE(nullptr, window);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(robot::WaitFor([&] { return !IsWindow(window); }));
}
