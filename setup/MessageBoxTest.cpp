/*
 * Tests a modal box from outside: a worker thread blocks in ShowMessageBox while the test thread
 * polls the worker's windows, reads the box and posts a button command to it. The worker stores
 * its thread id before it sets the event, so the test thread knows where to look. The worker's
 * result may be read only after the join.
 */
#include "setup/MessageBox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "win/App.h"
#include "win/FrameWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
// Limits the polling in AnswerBox, so that waiting for a box that never opens comes to an end.
constexpr auto Deadline = std::chrono::seconds(20);

// What AnswerBox read while the box was still open. A null box means that none appeared in time,
// and the other fields then keep their defaults.
struct SeenBox {
    HWND box = nullptr;
    std::string caption;
    std::string text;
    HWND owner = nullptr;
    // Stays true when the box has no owner to ask.
    bool ownerEnabled = true;
};

// Takes the first visible window of class #32770, the system's class for dialogs and message
// boxes. Returning FALSE ends the enumeration, so later windows cannot replace the one found.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found)
{
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::string(cls) == "#32770" && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindText(HWND child, LPARAM text)
{
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    char buffer[512] = {};
    GetWindowTextA(child, buffer, sizeof buffer);
    // Statics without text, such as one that only holds an icon, are passed over. If several have
    // text, the last one enumerated is kept.
    if (std::string(cls) == "Static" && buffer[0] != 0)
        *reinterpret_cast<std::string*>(text) = buffer;
    return TRUE;
}

// Waits for the message box of thread, reads it, and presses button.
SeenBox AnswerBox(DWORD thread, int button)
{
    SeenBox seen;
    auto end = Clock::now() + Deadline;
    while (seen.box == nullptr && Clock::now() < end) {
        EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&seen.box));
        if (seen.box == nullptr)
            std::this_thread::yield();
    }
    if (seen.box == nullptr)
        return seen;
    char caption[256] = {};
    GetWindowTextA(seen.box, caption, sizeof caption);
    seen.caption = caption;
    EnumChildWindows(seen.box, FindText, reinterpret_cast<LPARAM>(&seen.text));
    seen.owner = GetWindow(seen.box, GW_OWNER);
    if (seen.owner != nullptr)
        seen.ownerEnabled = IsWindowEnabled(seen.owner) != FALSE;
    // This comes last because the box closes once it handles the command, and nothing could be
    // read from it then. Posting does not wait for the box's thread.
    PostMessageA(seen.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return seen;
}

// Runs ShowMessageBox on a thread of its own (which may first make a main
// window), answers the box from here, and returns what was seen.
struct BoxRun {
    SeenBox seen;
    int result = -1;
    HWND mainWindow = nullptr;
};

BoxRun RunBox(const Str& text, const Str& caption, unsigned style, int button, bool withMainWindow)
{
    App app;
    BoxRun run;
    DWORD threadId = 0;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        // The window is made on the worker because a window belongs to the thread that creates it;
        // the box's message loop then serves its owner too.
        FrameWindow main;
        if (withMainWindow) {
            main.Create("box owner", WS_OVERLAPPEDWINDOW, 0, nullptr, 0, 0, 300, 200);
            app.SetMainWindow(&main);
            run.mainWindow = main.Handle();
        }
        threadId = GetCurrentThreadId();
        SetEvent(ready);
        run.result = ShowMessageBox(text, caption, style);
        // Takes the pointer back before the local window goes out of scope.
        app.SetMainWindow(nullptr);
    });
    WaitForSingleObject(ready, 20000);
    run.seen = AnswerBox(threadId, button);
    if (run.seen.box == nullptr) {
        // Do not leave the worker blocked in a box that was never seen.
        HWND stray = nullptr;
        EnumThreadWindows(threadId, FindDialog, reinterpret_cast<LPARAM>(&stray));
        if (stray != nullptr)
            PostMessageA(stray, WM_CLOSE, 0, 0);
    }
    worker.join();
    CloseHandle(ready);
    return run;
}

}

TEST(ShowMessageBox, EmptyCaptionShowsErrorOtherCaptionsShowUnchanged)
{
    struct Case {
        const char* text;
        const char* caption;
        unsigned style;
        int button;
        const char* shownCaption;
        int result;
    };
    // The button column has the system's ids and the result column the program's own codes, so
    // each row also checks that the two agree, as IDRETRY and ButtonRetry do at 4. The blanks
    // around " Setup end " must survive.
    const Case cases[] = {
        {"C:\\Q\\Data not created...", "", RetryCancelStop, IDRETRY, "Error", ButtonRetry},
        {"Cannot open x...", "", RetryCancelStop, IDCANCEL, "Error", ButtonCancel},
        {"Do you really want to exit Quorvex setup ?", "Exit setup", YesNoQuestion, IDNO, "Exit setup", ButtonNo},
        {"Too full", "Not enough space !", YesNoExclamation, IDYES, "Not enough space !", ButtonYes},
        {"Done", " Setup end ", OkInformation, IDOK, " Setup end ", ButtonOk},
        {"Remark", "Remark...", OkExclamation, IDOK, "Remark...", ButtonOk},
        {"Ok or not", "", OkCancelInformation, IDCANCEL, "Error", ButtonCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BoxRun run = RunBox(c.text, c.caption, c.style, c.button, false);
        ASSERT_NE(nullptr, run.seen.box);
        EXPECT_EQ(c.shownCaption, run.seen.caption);
        EXPECT_EQ(c.text, run.seen.text);
        EXPECT_EQ(c.result, run.result);
    }
}

// The empty caption matters most here: the text shown in its place must not find its way back into
// the caller's string.
TEST(ShowMessageBox, LeavesItsArgumentsAlone)
{
    Str text("text");
    Str caption;
    App app;
    DWORD threadId = 0;
    int result = -1;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        threadId = GetCurrentThreadId();
        SetEvent(ready);
        result = ShowMessageBox(text, caption, OkInformation);
    });
    WaitForSingleObject(ready, 20000);
    SeenBox seen = AnswerBox(threadId, IDOK);
    worker.join();
    CloseHandle(ready);
    ASSERT_NE(nullptr, seen.box);
    EXPECT_EQ(ButtonOk, result);
    EXPECT_STREQ("text", text.CStr());
    EXPECT_TRUE(caption.IsEmpty());
}

TEST(ShowMessageBox, IsOwnedByTheMainWindowWhichItDisables)
{
    BoxRun run = RunBox("owned", "Owner", OkInformation, IDOK, true);
    ASSERT_NE(nullptr, run.seen.box);
    ASSERT_NE(nullptr, run.mainWindow);
    EXPECT_EQ(run.mainWindow, run.seen.owner);
    // AnswerBox took this state before it pressed the button, since a modal box enables its owner
    // again when it closes.
    EXPECT_FALSE(run.seen.ownerEnabled);
}

TEST(ShowMessageBox, HasNoOwnerWithoutMainOrActiveWindow)
{
    // The worker creates no window of its own here, so it has no active window either.
    BoxRun run = RunBox("alone", "No owner", OkInformation, IDOK, false);
    ASSERT_NE(nullptr, run.seen.box);
    EXPECT_EQ(nullptr, run.seen.owner);
}
