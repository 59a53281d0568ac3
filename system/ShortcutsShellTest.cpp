// Shortcuts opened as a user opens them: through the shell's start command,
// run by cmd in the system's code page, while this program writes them in
// UTF-8, as Setup does (both carry the UTF-8 code page in their manifests).
// Reading a link back in this program would decode it in the writer's own
// code page and hide what any other reader sees.
#include "system/Shortcuts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/e2e/Robot.h"
#include "tests/support/ComScope.h"
#include "tests/support/TempDir.h"

namespace {

// The stand-in program's window class and the id of the text that shows
// its arguments.
const std::string standInClass = "QuorvexStandIn";
constexpr int StandInArgumentsId = 100;

struct Case {
    const char* label;
    const char* name;  // of the program's folder, of the menu folder and of the shortcut
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ShortcutFromShell : public testing::TestWithParam<Case> {
protected:
    ComScope com;
    TempDir temp;
};

TEST_P(ShortcutFromShell, OpensItsProgramWithItsArguments)
{
    ASSERT_TRUE(com.Ok());
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the test writes its links in UTF-8, as Setup does";
    const std::string name = GetParam().name;
    const std::string base = temp.Path().string();
    const std::string programDir = base + "\\" + name;
    const std::string menuDir = base + "\\Menu " + name;
    const std::string program = programDir + "\\Editor.exe";
    ASSERT_TRUE(CreateDirectoryA(programDir.c_str(), nullptr)) << programDir;
    ASSERT_TRUE(CreateDirectoryA(menuDir.c_str(), nullptr)) << menuDir;
    ASSERT_TRUE(CopyFileA(KIT_STANDIN_EDITOR, program.c_str(), TRUE)) << program;

    // As the install makes its shortcuts: arguments and icon given, the
    // working directory the program's own.
    const Str arguments("-play Database\\Database.kyb");
    const Str icon(program.c_str());
    const Str linkBase((menuDir + "\\" + name).c_str());
    ASSERT_TRUE(CreateShortcut(linkBase, false, Str(program.c_str()), nullptr, &arguments, &icon, 0, nullptr, 0,
                               SW_SHOWNORMAL));
    const std::string link = ShortcutFileName(linkBase, false).CStr();

    robot::Process shell = robot::OpenThroughShell(link);
    ASSERT_TRUE(shell.Started());
    HWND window = nullptr;
    EXPECT_TRUE(robot::WaitFor([&] {
        return (window = robot::FindTopWindowOfProgram(standInClass, program)) != nullptr;
    })) << "nothing opened " << link;
    DWORD shellExit = 1;
    EXPECT_TRUE(shell.WaitExit(robot::DefaultTimeoutMs, shellExit));
    EXPECT_EQ(shellExit, 0u) << "start could not open " << link;
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(robot::Text(GetDlgItem(window, StandInArgumentsId)), arguments.CStr());
    EXPECT_TRUE(robot::CloseAndWaitEnd(window));
}

const Case cases[] = {
    {"Ascii", "Quorvex"},
    {"Greek", "Ωμέγα Quorvex"},
    {"Japanese", "クォーヴェックス"},
    {"Polish", "Zażółć gęślą jaźń"},
    {"Emoji", "Quorvex 🎬"},
    {"Mixed", "Ωμέγα 日本 Łódź 🎉"},
};

INSTANTIATE_TEST_SUITE_P(Folders, ShortcutFromShell, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

}  // namespace
