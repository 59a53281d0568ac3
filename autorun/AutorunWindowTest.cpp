#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "autorun/resources/AutorunResource.h"
#include "system/Paths.h"
#include "tests/e2e/Robot.h"
#include "tests/support/TempDir.h"

// The launcher as the user meets it: each test copies the built autorun.exe
// into a scratch folder of its own, starts it there and drives its window
// through the robot.

namespace {

const char Title[] = "Quorvex - Autorun";
const char NoSetupText[] = "Eurk... No setup found. What's wrong here ?!?";
const char StandInTitle[] = "Stand-in Setup";
// The stand-in's static control that shows its working directory.
constexpr int StandInWorkingDir = 100;

constexpr int PictureWidth = 600;
constexpr int PictureHeight = 407;
const RECT InstallArea = {87, 315, 208, 354};
const RECT QuitArea = {374, 315, 495, 354};

std::string Built(const char* name)
{
    Str dir;
    EXPECT_TRUE(ModuleDirectory(dir));
    return std::string(dir.CStr()) + "\\" + name;
}

bool SameText(const std::string& a, const std::string& b)
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

using robot::Pixels;
using robot::ScreenOfClient;

// Bitmap 108 as the launcher's file holds it, read as data.
Pixels PictureOf(const std::string& exe)
{
    Pixels p;
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return p;
    auto bitmap = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(IDB_AUTORUN), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap != nullptr) {
        p = robot::BitmapPixels(bitmap);
        DeleteObject(bitmap);
    }
    FreeLibrary(module);
    return p;
}

// How many pixels of the client area differ from the picture, inverted
// inside invertedArea; pixels inside skip (in client coordinates) are not
// looked at.
int Mismatches(const Pixels& screen, const Pixels& picture, const RECT* invertedArea, const RECT& skip)
{
    if (screen.width != picture.width || screen.height != picture.height)
        return -1;
    int wrong = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            POINT p = {x, y};
            if (PtInRect(&skip, p))
                continue;
            DWORD want = picture.At(x, y);
            if (invertedArea != nullptr && PtInRect(invertedArea, p))
                want = ~want & 0xFFFFFF;
            wrong += screen.At(x, y) != want;
        }
    return wrong;
}

// The tooltip of process pid on the screen now; null when none shows.
HWND VisibleTip(DWORD pid)
{
    return robot::FindTopWindowOfClass("tooltips_class32", pid);
}

// Moves the mouse to a point of the window's client area: the real pointer,
// and the move message to the control there, should the pointer's own be
// slow to come.
void MoveMouse(HWND window, HWND control, POINT clientPoint)
{
    POINT screen = clientPoint;
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    POINT local = screen;
    ScreenToClient(control, &local);
    PostMessageA(control, WM_MOUSEMOVE, 0, MAKELPARAM(local.x, local.y));
}

POINT Centre(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Releases the left button over the middle of a link: its click.
void ClickLink(HWND link)
{
    RECT r;
    GetClientRect(link, &r);
    PostMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, r.bottom / 2));
}

// A scratch folder holding a copy of the launcher, and the launcher started
// from it.
class Launcher {
public:
    Launcher()
    {
        exe = folder.File("autorun.exe");
        copied = CopyFileA(Built("autorun.exe").c_str(), exe.c_str(), FALSE) != FALSE;
    }
    // Puts the stand-in Setup.exe into dir (the scratch folder when empty).
    bool AddSetup(const std::string& dir = "") const
    {
        std::string target = (dir.empty() ? Folder() : dir) + "\\Setup.exe";
        return CopyFileA(Built("stand_in_setup.exe").c_str(), target.c_str(), FALSE) != FALSE;
    }
    // Starts the launcher with workingDir as its current directory (its own
    // folder when empty) and waits for its window.
    bool Start(const std::string& workingDir = "")
    {
        if (!copied)
            return false;
        process = robot::Process::Start(exe, workingDir);
        if (!process.Started())
            return false;
        window = robot::WaitWindow(Title, process.Id());
        return window != nullptr;
    }
    bool Ends(DWORD& exitCode) const { return process.WaitExit(robot::DefaultTimeoutMs, exitCode); }

    std::string Folder() const { return folder.Path().string(); }
    const std::string& Exe() const { return exe; }
    DWORD Pid() const { return process.Id(); }
    HWND Window() const { return window; }
    HWND Link(int id) const { return robot::Control(window, id); }
    bool Running() const { return process.Running(); }

    // Waits until the screen shows the picture in the client area, inverted
    // inside invertedArea, apart from skip.
    bool Shows(const Pixels& picture, const RECT* invertedArea, const RECT& skip = RECT{0, 0, 0, 0}) const
    {
        return robot::WaitFor([&] { return Mismatches(ScreenOfClient(window), picture, invertedArea, skip) == 0; });
    }

private:
    TempDir folder;
    std::string exe;
    bool copied = false;
    robot::Process process;
    HWND window = nullptr;
};

// Closes every stand-in Setup left on the screen when it goes, so that a
// failed case leaves nothing running behind it.
class StandInSweeper {
public:
    StandInSweeper() = default;
    ~StandInSweeper()
    {
        while (HWND setup = robot::FindTopWindow(StandInTitle)) {
            robot::Close(setup);
            if (!robot::WaitGone(setup))
                break;
        }
    }
    StandInSweeper(const StandInSweeper&) = delete;
    StandInSweeper& operator=(const StandInSweeper&) = delete;
};

// A message box of the launcher, checked and answered with OK.
void ExpectNoSetupMessage(const Launcher& launcher)
{
    robot::MessageBoxView box;
    ASSERT_TRUE(robot::WaitMessageBox(box, launcher.Pid()));
    EXPECT_EQ(Title, box.caption);
    EXPECT_EQ(NoSetupText, box.text);
    EXPECT_EQ(std::vector<std::string>{"OK"}, box.buttons);
    robot::Answer(box, IDOK);
    EXPECT_TRUE(robot::WaitGone(box.window));
}

}  // namespace

TEST(Autorun, ShowsThePictureExactlyAndCentred)
{
    Launcher launcher;
    ASSERT_TRUE(launcher.Start());
    HWND window = launcher.Window();

    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(PictureWidth, client.right);
    EXPECT_EQ(PictureHeight, client.bottom);
    Pixels picture = PictureOf(launcher.Exe());
    ASSERT_EQ(PictureWidth, picture.width);
    ASSERT_EQ(PictureHeight, picture.height);

    // Borderless: the window is its client area.
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(PictureWidth, frame.right - frame.left);
    EXPECT_EQ(PictureHeight, frame.bottom - frame.top);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_LE(abs(frame.left - (screenWidth - PictureWidth) / 2), 1);
    EXPECT_LE(abs(frame.top - (screenHeight - PictureHeight) / 2), 1);

    // Both links lie on their plates.
    struct Area {
        int id;
        RECT rect;
    };
    for (const Area& a : {Area{IDC_INSTALL, InstallArea}, Area{IDC_QUIT, QuitArea}}) {
        SCOPED_TRACE(a.id);
        HWND link = launcher.Link(a.id);
        ASSERT_NE(nullptr, link);
        RECT r;
        GetWindowRect(link, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(EqualRect(&r, &a.rect));
    }

    // Away from the links the screen shows the picture, pixel for pixel.
    MoveMouse(window, window, POINT{300, 40});
    EXPECT_TRUE(launcher.Shows(picture, nullptr));
    EXPECT_TRUE(robot::SaveScreenshot(robot::ScreenshotPath("autorun.bmp")));
}

TEST(Autorun, HoveringALinkInvertsItAndShowsItsTooltip)
{
    struct Case {
        const char* name;
        int id;
        RECT area;
        const char* tip;
        const char* screenshot;
    };
    const Case cases[] = {
        {"QUIT", IDC_QUIT, QuitArea, "  !!  ", "autorun-quit-hovered.bmp"},
        {"INSTALL", IDC_INSTALL, InstallArea, "Install Quorvex", "autorun-install-hovered.bmp"},
    };
    Launcher launcher;
    ASSERT_TRUE(launcher.Start());
    HWND window = launcher.Window();
    Pixels picture = PictureOf(launcher.Exe());
    ASSERT_EQ(PictureWidth, picture.width);
    const POINT away = {300, 40};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND link = launcher.Link(c.id);
        ASSERT_NE(nullptr, link);
        MoveMouse(window, window, away);
        ASSERT_TRUE(launcher.Shows(picture, nullptr));

        // The pointer's own moves reach the link through the display, some
        // time after the ones posted here: each poll moves it again, so a
        // late move from before cannot leave the link in the wrong state.
        MoveMouse(window, link, Centre(c.area));
        HWND tip = nullptr;
        ASSERT_TRUE(robot::WaitFor([&] {
            tip = VisibleTip(launcher.Pid());
            return tip != nullptr;
        }));
        EXPECT_EQ(c.tip, robot::Text(tip));
        // The tooltip may lie over the picture; what it covers is not
        // looked at.
        RECT tipRect;
        GetWindowRect(tip, &tipRect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&tipRect), 2);
        EXPECT_TRUE(robot::WaitFor([&] {
            MoveMouse(window, link, Centre(c.area));
            return Mismatches(ScreenOfClient(window), picture, &c.area, tipRect) == 0;
        }));
        EXPECT_TRUE(robot::SaveScreenshot(robot::ScreenshotPath(c.screenshot)));

        // Out again: the picture as it was, everywhere, and no tooltip.
        EXPECT_TRUE(robot::WaitFor([&] {
            MoveMouse(window, link, away);
            return VisibleTip(launcher.Pid()) == nullptr &&
                   Mismatches(ScreenOfClient(window), picture, nullptr, RECT{0, 0, 0, 0}) == 0;
        }));
    }
}

TEST(Autorun, InstallStartsSetupFromTheLaunchersFolderOnly)
{
    struct Case {
        const char* name;
        bool setupBeside;
        bool setupInWorkingDir;
        bool starts;
    };
    const Case cases[] = {
        {"Setup.exe beside the launcher", true, false, true},
        {"no Setup.exe anywhere", false, false, false},
        // Started from another folder that holds one: still not ours.
        {"Setup.exe only in the working directory", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nullptr, robot::FindTopWindow(StandInTitle));
        Launcher launcher;
        TempDir elsewhere;
        StandInSweeper sweeper;
        if (c.setupBeside) {
            ASSERT_TRUE(launcher.AddSetup());
        }
        if (c.setupInWorkingDir) {
            ASSERT_TRUE(launcher.AddSetup(elsewhere.Path().string()));
        }
        ASSERT_TRUE(launcher.Start(c.setupInWorkingDir ? elsewhere.Path().string() : ""));
        HWND install = launcher.Link(IDC_INSTALL);
        ASSERT_NE(nullptr, install);

        ClickLink(install);
        if (c.starts) {
            HWND setup = robot::WaitWindow(StandInTitle);
            ASSERT_NE(nullptr, setup);
            EXPECT_TRUE(SameText(launcher.Folder(), robot::Text(robot::Control(setup, StandInWorkingDir))));
            DWORD exitCode = 1;
            EXPECT_TRUE(launcher.Ends(exitCode));
            EXPECT_EQ(0u, exitCode);
            robot::Close(setup);
            EXPECT_TRUE(robot::WaitGone(setup));
            continue;
        }
        // The message, and the launcher stays; INSTALL can be pressed again.
        ExpectNoSetupMessage(launcher);
        EXPECT_TRUE(launcher.Running());
        EXPECT_TRUE(IsWindowVisible(launcher.Window()));
        ClickLink(install);
        ExpectNoSetupMessage(launcher);
        EXPECT_EQ(nullptr, robot::FindTopWindow(StandInTitle));
        EXPECT_TRUE(launcher.Running());
    }
}

TEST(Autorun, EnterLeavesTheWindowOpen)
{
    Launcher launcher;
    ASSERT_TRUE(launcher.Start());
    // Enter presses the focused link, INSTALL, which finds no Setup here:
    // the message, and the window stays.
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Focus(launcher.Window()) == launcher.Link(IDC_INSTALL); }));
    robot::PressKey(launcher.Window(), VK_RETURN);
    ExpectNoSetupMessage(launcher);
    // A click after it is answered by a window still there.
    ClickLink(launcher.Link(IDC_INSTALL));
    ExpectNoSetupMessage(launcher);
    EXPECT_TRUE(launcher.Running());
    EXPECT_TRUE(IsWindowVisible(launcher.Window()));
}

namespace {

// The link of the launcher's window that has the keyboard focus, by id; 0
// for none.
int FocusedLink(const Launcher& launcher)
{
    HWND focus = robot::Focus(launcher.Window());
    return focus != nullptr && GetParent(focus) == launcher.Window() ? GetDlgCtrlID(focus) : 0;
}

// The name the accessibility interface gives the window's client object.
std::string AccessibleName(HWND window)
{
    IAccessible* object = nullptr;
    // __uuidof, not IID_IAccessible: mingw-w64's liboleacc.a exports that
    // name as the import of a function, and it reads as a wrong GUID.
    HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&object));
    if (FAILED(hr) || object == nullptr) {
        char text[64];
        snprintf(text, sizeof text, "<no accessible object: 0x%08lx>", static_cast<unsigned long>(hr));
        return text;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string result = "<no name>";
    if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) {
        char text[128] = "";
        WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr);
        result = text;
        SysFreeString(name);
    }
    object->Release();
    return result;
}

}  // namespace

TEST(Autorun, TabAndTheArrowsGoFromLinkToLinkAndShowTheFocus)
{
    Launcher launcher;
    ASSERT_TRUE(launcher.Start());
    HWND window = launcher.Window();
    Pixels picture = PictureOf(launcher.Exe());
    ASSERT_EQ(PictureWidth, picture.width);
    ASSERT_TRUE(robot::BringToFront(window));
    // The first tab stop has the focus, and the picture shows no cue yet.
    ASSERT_TRUE(robot::WaitFor([&] { return FocusedLink(launcher) == IDC_INSTALL; }));
    MoveMouse(window, window, POINT{300, 40});
    EXPECT_TRUE(launcher.Shows(picture, nullptr));

    struct Step {
        const char* name;
        UINT key;
        bool shift;
        int focus;
    };
    const Step steps[] = {
        {"Tab", VK_TAB, false, IDC_QUIT},          {"Tab, round", VK_TAB, false, IDC_INSTALL},
        {"Shift+Tab", VK_TAB, true, IDC_QUIT},     {"Shift+Tab again", VK_TAB, true, IDC_INSTALL},
        {"Right", VK_RIGHT, false, IDC_QUIT},      {"Right, round", VK_RIGHT, false, IDC_INSTALL},
        {"Down", VK_DOWN, false, IDC_QUIT},        {"Left", VK_LEFT, false, IDC_INSTALL},
        {"Up", VK_UP, false, IDC_QUIT},            {"Up, round", VK_UP, false, IDC_INSTALL},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        robot::SendKey(s.key, s.shift);
        ASSERT_TRUE(robot::WaitFor([&] { return FocusedLink(launcher) == s.focus; })) << FocusedLink(launcher);
        // The focused link shows a focus rectangle; the rest of the window,
        // the other link included, is the picture as it is.
        const RECT& area = s.focus == IDC_INSTALL ? InstallArea : QuitArea;
        EXPECT_TRUE(robot::WaitFor([&] {
            Pixels screen = ScreenOfClient(window);
            return Mismatches(screen, picture, nullptr, area) == 0 &&
                   Mismatches(screen, picture, nullptr, RECT{0, 0, 0, 0}) > 0;
        }));
    }
    EXPECT_TRUE(robot::SaveScreenshot(robot::ScreenshotPath("autorun-install-focused.bmp")));
    EXPECT_TRUE(launcher.Running());
}

TEST(Autorun, EachLinkCarriesItsNameForTheAccessibilityInterface)
{
    Launcher launcher;
    ASSERT_TRUE(launcher.Start());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    struct Case {
        int id;
        const char* name;
    };
    for (const Case& c : {Case{IDC_INSTALL, "Install"}, Case{IDC_QUIT, "Quit"}}) {
        SCOPED_TRACE(c.name);
        HWND link = launcher.Link(c.id);
        ASSERT_NE(nullptr, link);
        EXPECT_EQ(c.name, robot::Text(link));
        EXPECT_EQ(c.name, AccessibleName(link));

        // A tab stop, which the keyboard reaches.
        EXPECT_NE(0, GetWindowLongPtrA(link, GWL_STYLE) & WS_TABSTOP);
    }
    CoUninitialize();
}

TEST(Autorun, EnterAndSpacePressTheFocusedLink)
{
    struct Case {
        const char* name;
        UINT key;
        int link;
        bool setupBeside;
    };
    const Case cases[] = {
        {"Enter on INSTALL, no Setup", VK_RETURN, IDC_INSTALL, false},
        {"Space on INSTALL, no Setup", VK_SPACE, IDC_INSTALL, false},
        {"Enter on INSTALL, Setup beside", VK_RETURN, IDC_INSTALL, true},
        {"Space on INSTALL, Setup beside", VK_SPACE, IDC_INSTALL, true},
        {"Enter on QUIT", VK_RETURN, IDC_QUIT, false},
        {"Space on QUIT", VK_SPACE, IDC_QUIT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nullptr, robot::FindTopWindow(StandInTitle));
        Launcher launcher;
        StandInSweeper sweeper;
        if (c.setupBeside) {
            ASSERT_TRUE(launcher.AddSetup());
        }
        ASSERT_TRUE(launcher.Start());
        HWND window = launcher.Window();
        ASSERT_TRUE(robot::BringToFront(window));
        ASSERT_TRUE(robot::WaitFocus(window, launcher.Link(IDC_INSTALL)));
        if (c.link == IDC_QUIT) {
            robot::SendKey(VK_TAB);
            ASSERT_TRUE(robot::WaitFocus(window, launcher.Link(IDC_QUIT)));
        }
        robot::SendKey(c.key);
        DWORD exitCode = 1;
        if (c.link == IDC_QUIT) {
            EXPECT_TRUE(launcher.Ends(exitCode));
            EXPECT_EQ(0u, exitCode);
            continue;
        }
        if (!c.setupBeside) {
            ExpectNoSetupMessage(launcher);
            EXPECT_TRUE(launcher.Running());
            // The focus is back on INSTALL, which the same key presses again.
            ASSERT_TRUE(robot::WaitFocus(window, launcher.Link(IDC_INSTALL)));
            robot::SendKey(c.key);
            ExpectNoSetupMessage(launcher);
            EXPECT_TRUE(launcher.Running());
            continue;
        }
        HWND setup = robot::WaitWindow(StandInTitle);
        ASSERT_NE(nullptr, setup);
        EXPECT_TRUE(launcher.Ends(exitCode));
        EXPECT_EQ(0u, exitCode);
        robot::Close(setup);
        EXPECT_TRUE(robot::WaitGone(setup));
    }
}

TEST(Autorun, EscapeCloseAndQuitEndIt)
{
    enum class Way { Escape, Close, Quit };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {
        {"Escape key", Way::Escape},
        {"close command", Way::Close},
        {"QUIT released", Way::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher launcher;
        ASSERT_TRUE(launcher.Start());
        switch (c.way) {
        case Way::Escape:
            robot::PressKey(launcher.Window(), VK_ESCAPE);
            break;
        case Way::Close:
            robot::Close(launcher.Window());
            break;
        case Way::Quit:
            ClickLink(launcher.Link(IDC_QUIT));
            break;
        }
        DWORD exitCode = 1;
        EXPECT_TRUE(launcher.Ends(exitCode));
        EXPECT_EQ(0u, exitCode);
    }
}
