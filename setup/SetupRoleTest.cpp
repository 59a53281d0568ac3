#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "setup/BackgroundWindow.h"
#include "setup/SetupApp.h"
#include "setup/resources/Resource.h"
#include "system/Paths.h"
#include "tests/e2e/Robot.h"
#include "tests/support/TempDir.h"

// Starts the built Setup.exe under several file names and checks the
// background window each run shows, and that each ends with exit code 0
// when its window is closed.

namespace {

constexpr DWORD DeadlineMs = 30000;

std::string BuiltSetup()
{
    Str dir;
    EXPECT_TRUE(ModuleDirectory(dir));
    return std::string(dir.CStr()) + "\\Setup.exe";
}

// The role's background window, once it is maximised; null when the program
// ends or the deadline passes first.
HWND WaitForWindow(robot::Process& program, const std::string& title)
{
    HWND found = nullptr;
    robot::WaitFor(
        [&] {
            found = robot::FindTopWindow(title, program.Id());
            return !program.Running() || (found != nullptr && IsZoomed(found));
        },
        DeadlineMs);
    return found;
}

// The role's first window: the wizard's page (it has the Next button) or a
// message box.
HWND WaitForRoleWindow(robot::Process& program, bool install)
{
    if (!install) {
        robot::MessageBoxView box;
        return robot::WaitMessageBox(box, program.Id(), DeadlineMs) ? box.window : nullptr;
    }
    HWND found = nullptr;
    robot::WaitFor(
        [&] {
            found = robot::FindTopWindow("Setup", program.Id());
            return !program.Running() || (found != nullptr && GetDlgItem(found, IDC_NEXT) != nullptr);
        },
        DeadlineMs);
    return found != nullptr && GetDlgItem(found, IDC_NEXT) != nullptr ? found : nullptr;
}

// Ends the role as a user would: Cancel on the first page and Yes to the
// question, or OK to the uninstaller's message (no product is installed in
// the test prefix).
void EndRole(robot::Process& program, HWND front, bool install)
{
    if (!install) {
        robot::Click(GetDlgItem(front, IDOK));
        return;
    }
    robot::Click(GetDlgItem(front, IDC_CANCEL));
    HWND question = WaitForRoleWindow(program, false);
    ASSERT_NE(nullptr, question);
    robot::Click(GetDlgItem(question, IDYES));
}

// Reads the client pixel at (x, y) until it has the expected colour or the
// deadline passes (the other process paints in its own time); returns the
// last colour read.
COLORREF WaitForPixel(HWND hwnd, int x, int y, COLORREF expected)
{
    COLORREF last = CLR_INVALID;
    robot::WaitFor(
        [&] {
            HDC dc = GetDC(hwnd);
            last = GetPixel(dc, x, y);
            ReleaseDC(hwnd, dc);
            return last == expected;
        },
        DeadlineMs);
    return last;
}

}  // namespace

TEST(SetupRole, EachNameRunsItsRoleBehindAMaximisedCaptionlessBackground)
{
    struct Case {
        const char* fileName;
        const char* title;
        bool install;
    };
    const Case cases[] = {
        {"SETUP.EXE", "Quorvex - Setup", true},
        {"Setup.exe", "Quorvex - Setup", true},
        {"Uninstall.exe", "Quorvex - Uninstall", false},
        {"Setup1.exe", "Quorvex - Uninstall", false},
    };
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_EQ(768, screenHeight) << "the test prefix's desktop is 1024 x 768";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        // A folder each: the names differ only in case for two of them.
        TempDir dir;
        std::string path = dir.File(c.fileName);
        ASSERT_TRUE(CopyFileA(BuiltSetup().c_str(), path.c_str(), TRUE)) << BuiltSetup();

        robot::Process program = robot::Process::Start(path);
        ASSERT_TRUE(program.Started());
        HWND hwnd = WaitForWindow(program, c.title);
        ASSERT_NE(nullptr, hwnd) << "no window titled " << c.title;

        // The role's first window (the wizard's first page, or the
        // uninstaller's message about a missing installation) stands in
        // front: move it off the screen while the background is examined.
        HWND front = WaitForRoleWindow(program, c.install);
        ASSERT_NE(nullptr, front);
        RECT frontRect = {};
        GetWindowRect(front, &frontRect);
        SetWindowPos(front, nullptr, 4000, 4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The background repaints what the window covered in its own time.
        POINT uncovered = {frontRect.right - 4, (frontRect.top + frontRect.bottom) / 2};
        ScreenToClient(hwnd, &uncovered);
        int shade = 255 - uncovered.y * 255 / screenHeight;
        WaitForPixel(hwnd, uncovered.x, uncovered.y, RGB(0, 0, shade));

        EXPECT_TRUE(IsZoomed(hwnd));
        LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        LONG_PTR exStyle = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
        EXPECT_EQ(0, style & WS_CAPTION);
        EXPECT_EQ(0, exStyle & WS_EX_CLIENTEDGE);
        EXPECT_NE(0, style & WS_SYSMENU);

        RECT client = {};
        GetClientRect(hwnd, &client);
        EXPECT_EQ(screenHeight, client.bottom);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), client.right);

        // Right of the pictures the gradient shows alone: on 768 rows,
        // row 384 is blue 128, the top row pure blue, the last row blue 1.
        const int x = client.right - 8;
        EXPECT_EQ(RGB(0, 0, 128), WaitForPixel(hwnd, x, 384, RGB(0, 0, 128)));
        EXPECT_EQ(RGB(0, 0, 255), WaitForPixel(hwnd, x, 0, RGB(0, 0, 255)));
        EXPECT_EQ(RGB(0, 0, 1), WaitForPixel(hwnd, x, 767, RGB(0, 0, 1)));

        // Outside the banner (347 x 91 at the corner) and the tall picture
        // (265 x 614 below it) each row is one shade of blue, darkening
        // downwards; inside them the pictures change many pixels.
        robot::Pixels shot = robot::ClientPixels(hwnd);
        ASSERT_EQ(client.right, shot.width);
        ASSERT_EQ(client.bottom, shot.height);
        int badRows = 0, unevenPixels = 0, bannerPixels = 0, sidePixels = 0;
        for (int y = 0; y < shot.height; ++y) {
            COLORREF row = shot.At(shot.width - 1, y);
            if (GetRValue(row) != 0 || GetGValue(row) != 0 ||
                (y > 0 && GetBValue(row) > GetBValue(shot.At(shot.width - 1, y - 1))))
                ++badRows;
            for (int x = 0; x < shot.width; ++x) {
                if (shot.At(x, y) == row)
                    continue;
                if (y < 91 && x < 347)
                    ++bannerPixels;
                else if (y >= 91 && y < 91 + 614 && x < 265)
                    ++sidePixels;
                else
                    ++unevenPixels;
            }
        }
        EXPECT_EQ(0, badRows);
        EXPECT_EQ(0, unevenPixels);
        EXPECT_GT(bannerPixels, 2000);
        EXPECT_GT(sidePixels, 5000);

        SetWindowPos(front, nullptr, frontRect.left, frontRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        EndRole(program, front, c.install);
        DWORD exitCode = 12345;
        ASSERT_TRUE(program.WaitExit(DeadlineMs, exitCode));
        EXPECT_EQ(0u, exitCode);
        EXPECT_FALSE(IsWindow(hwnd));
    }
}

TEST(SetupApp, StartsWithAnEmptyPlanAndTheDefaultOptions)
{
    SetupApp app;
    EXPECT_EQ(&app, App::Current());
    EXPECT_EQ(0, app.plan.directories.Count());
    EXPECT_EQ(0, app.plan.files.Count());
    EXPECT_EQ(0, app.plan.links.Count());
    EXPECT_EQ(0, app.plan.keys.Count());
    EXPECT_EQ(0, app.plan.extensions.Count());
    for (int64_t size : app.options.componentSizes)
        EXPECT_EQ(0, size);
    EXPECT_TRUE(app.options.installDir.IsEmpty());
    EXPECT_TRUE(app.options.menuFolder.IsEmpty());
    const unsigned char expected[] = {1, 1, 0, 1, 1, 1};
    ASSERT_EQ(sizeof expected, sizeof app.options.selected);
    for (size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(expected[i], app.options.selected[i]) << i;
    EXPECT_EQ(0, app.options.totalSize);
    EXPECT_EQ(nullptr, app.MainWindow());
}

TEST(SetupApp, ExitInstanceDestroysTheBackgroundAndReturnsZero)
{
    struct Case {
        bool withWindow;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.withWindow);
        SetupApp app;
        HWND hwnd = nullptr;
        if (c.withWindow) {
            app.SetMainWindow(new BackgroundWindow(true));
            hwnd = app.MainWindow()->Handle();
            ASSERT_TRUE(IsWindow(hwnd));
        }
        // ExitInstance releases the COM of InitInstance.
        CoInitialize(nullptr);
        EXPECT_EQ(0, app.ExitInstance());
        EXPECT_EQ(nullptr, app.MainWindow());
        if (c.withWindow) {
            EXPECT_FALSE(IsWindow(hwnd));
        }
    }
}
