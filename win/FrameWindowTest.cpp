/*
 * Drives real windows through creation, painting, closing and destruction, checking which handlers
 * run and when the object may be deleted, then checks how App tracks its main window, picks an
 * owner and ends its run. One helper class counts handler calls; the other deletes itself in
 * PostNcDestroy. Both report the end through variables owned by the test, because the object may
 * be gone when the result is read. The window tests need no message loop: the calls they use
 * deliver their messages before returning.
 */
#include "win/FrameWindow.h"

#include <gtest/gtest.h>

#include <thread>

#include "win/App.h"

namespace {

// Records what reached the handlers.
class ProbeWindow : public FrameWindow {
public:
    int paints = 0;
    int closes = 0;
    int destroys = 0;
    // Points outside the object so that the count can still be read after the window object is
    // deleted; null means nobody is counting.
    int *ncDestroys = nullptr;
    bool keepOnClose = false;

protected:
    void OnPaint() override
    {
        ++paints;
        // The base handler must still run: until the update region is validated, the system keeps
        // producing WM_PAINT.
        FrameWindow::OnPaint();
    }
    void OnClose() override
    {
        ++closes;
        if (!keepOnClose)
            FrameWindow::OnClose();
    }
    void OnDestroy() override { ++destroys; }
    void PostNcDestroy() override
    {
        if (ncDestroys != nullptr)
            ++*ncDestroys;
    }
};

// Deletes itself as the background window does.
class SelfDeletingWindow : public FrameWindow {
public:
    explicit SelfDeletingWindow(bool* deleted) : deleted(deleted) {}
    ~SelfDeletingWindow() override { *deleted = true; }

protected:
    void PostNcDestroy() override { delete this; }

private:
    bool* deleted;
};

}

TEST(FrameWindow, RoutesMessagesToItsHandlers)
{
    int ncDestroys = 0;
    ProbeWindow w;
    w.ncDestroys = &ncDestroys;
    ASSERT_TRUE(w.Create("probe", WS_OVERLAPPEDWINDOW, 0, nullptr, 0, 0, 200, 100));
    HWND hwnd = w.Handle();
    ASSERT_NE(nullptr, hwnd);

    w.Show(SW_SHOWNOACTIVATE);
    w.InvalidateAll();
    // Sends WM_PAINT straight to the window procedure if anything is invalid. Showing the window
    // may already have painted it, hence at least one paint rather than exactly one.
    UpdateWindow(hwnd);
    EXPECT_GE(w.paints, 1);

    // With the flag set the close is counted but not passed on, so the window survives; the second
    // WM_CLOSE reaches the base, which destroys it, and the count goes from 1 to 2.
    w.keepOnClose = true;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(1, w.closes);
    EXPECT_TRUE(IsWindow(hwnd));

    w.keepOnClose = false;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(2, w.closes);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(1, w.destroys);
    EXPECT_EQ(1, ncDestroys);
    EXPECT_EQ(nullptr, w.Handle());
}

TEST(FrameWindow, CreatesOnlyOnce)
{
    ProbeWindow w;
    ASSERT_TRUE(w.Create("once", WS_OVERLAPPED, 0));
    HWND first = w.Handle();
    EXPECT_FALSE(w.Create("twice", WS_OVERLAPPED, 0));
    EXPECT_EQ(first, w.Handle());
}

TEST(FrameWindow, ModifiesStyles)
{
    ProbeWindow w;
    ASSERT_TRUE(w.Create("styles", WS_OVERLAPPED | WS_SYSMENU, WS_EX_CLIENTEDGE));
    // An overlapped window gets a caption at creation whatever was asked.
    ASSERT_EQ(static_cast<LONG_PTR>(WS_CAPTION), GetWindowLongPtrA(w.Handle(), GWL_STYLE) & WS_CAPTION);
    w.ModifyStyle(WS_CAPTION, WS_CLIPCHILDREN);
    w.ModifyStyleEx(WS_EX_CLIENTEDGE, WS_EX_TOOLWINDOW);
    LONG_PTR style = GetWindowLongPtrA(w.Handle(), GWL_STYLE);
    LONG_PTR exStyle = GetWindowLongPtrA(w.Handle(), GWL_EXSTYLE);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so zero here means both were removed.
    // WS_SYSMENU was in neither mask and must survive.
    EXPECT_EQ(0, style & WS_CAPTION);
    EXPECT_NE(0, style & WS_CLIPCHILDREN);
    EXPECT_NE(0, style & WS_SYSMENU);
    EXPECT_EQ(0, exStyle & WS_EX_CLIENTEDGE);
    EXPECT_NE(0, exStyle & WS_EX_TOOLWINDOW);
}

TEST(FrameWindow, FailedCreationLeavesTheObjectAlone)
{
    // Refuses WM_CREATE: the system then destroys the half-made window.
    class RefusingWindow : public SelfDeletingWindow {
    public:
        using SelfDeletingWindow::SelfDeletingWindow;

    protected:
        LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            // Answering -1 to WM_CREATE makes the system destroy the window and return null from
            // the creation call. If PostNcDestroy ran during that teardown, the object would
            // delete itself and the caller would be left with a dangling pointer.
            return msg == WM_CREATE ? -1 : SelfDeletingWindow::OnMessage(msg, wParam, lParam);
        }
    };
    bool deleted = false;
    auto* w = new RefusingWindow(&deleted);
    EXPECT_FALSE(w->Create("refused", WS_OVERLAPPED, 0));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(nullptr, w->Handle());
    delete w;
    EXPECT_TRUE(deleted);
}

TEST(FrameWindow, SelfDeletingWindowGoesWithItsWindow)
{
    bool deleted = false;
    auto* w = new SelfDeletingWindow(&deleted);
    ASSERT_TRUE(w->Create("self", WS_OVERLAPPED, 0));
    HWND hwnd = w->Handle();
    // The object deletes itself inside this call, so w dangles afterwards; only the saved handle
    // and the flag may be used.
    DestroyWindow(hwnd);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(FrameWindow, DeletingTheObjectDestroysItsWindow)
{
    int ncDestroys = 0;
    auto* w = new ProbeWindow;
    w->ncDestroys = &ncDestroys;
    ASSERT_TRUE(w->Create("deleted", WS_OVERLAPPED, 0));
    HWND hwnd = w->Handle();
    delete w;
    EXPECT_FALSE(IsWindow(hwnd));
    // The derived part was gone already: its handler is not called.
    EXPECT_EQ(0, ncDestroys);
}

TEST(App, MainWindowPointerNeverOutlivesItsWindow)
{
    App app;
    ASSERT_EQ(&app, App::Current());
    ProbeWindow w;
    ASSERT_TRUE(w.Create("main", WS_OVERLAPPED, 0));
    app.SetMainWindow(&w);
    EXPECT_EQ(w.Handle(), app.OwnerWindow());
    w.Destroy();
    // The object w is still alive here; losing its window is enough to clear the pointer.
    EXPECT_EQ(nullptr, app.MainWindow());
}

TEST(App, OwnerFallsBackToTheActiveWindowThenToNone)
{
    App app;
    ProbeWindow notCreated;
    // A main window without a window behind it does not count.
    app.SetMainWindow(&notCreated);

    // Starts as a non-null dummy, so a null result proves that the thread really stored one.
    HWND noWindowsOwner = reinterpret_cast<HWND>(1);
    HWND activeOwner = nullptr;
    HWND active = nullptr;
    HWND created = nullptr;
    // Threads of their own: the active window is per thread.
    std::thread([&] { noWindowsOwner = app.OwnerWindow(); }).join();
    std::thread([&] {
        ProbeWindow w;
        w.Create("active", WS_OVERLAPPEDWINDOW, 0, nullptr, 0, 0, 200, 100);
        w.Show(SW_SHOW);
        SetActiveWindow(w.Handle());
        // The results are copied out and checked after the join, because w and its window end with
        // this thread. The handles are then compared only as values.
        created = w.Handle();
        active = GetActiveWindow();
        activeOwner = app.OwnerWindow();
    }).join();

    EXPECT_EQ(nullptr, noWindowsOwner);
    ASSERT_NE(nullptr, created);
    ASSERT_EQ(created, active);
    EXPECT_EQ(created, activeOwner);
}

TEST(App, RunEndsWithExitInstanceAfterTheQuitMessage)
{
    struct CountingApp : App {
        int idles = 0;
        bool InitInstance() override
        {
            // The quit message is queued before the loop starts, so no idle call happens: the
            // result is 40 + 0. The 7 is not returned, as ExitInstance has the last word.
            PostQuit(7);
            return true;
        }
        int ExitInstance() override { return 40 + idles; }
        bool OnIdle(long) override
        {
            ++idles;
            return false;
        }
    };
    CountingApp app;
    EXPECT_EQ(40, app.Run());

    struct RefusingApp : App {
        bool InitInstance() override { return false; }
        int ExitInstance() override { return 3; }
    };
    RefusingApp refusing;
    // ExitInstance supplies the result even when InitInstance refuses to start.
    EXPECT_EQ(3, refusing.Run());
}
