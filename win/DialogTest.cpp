// The dialog procedure under the system's own dialog manager: what a handler
// throws never crosses the system's callback but ends the dialog and goes on
// where our code resumes, and message results reach the sender by the way
// each message takes them.
#include "win/Dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "win/DialogTest.h"

namespace {

struct HandlerFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws from the handler its case names; every other message is the base
// class's.
class ThrowingDialog : public Dialog {
public:
    enum class Where { Nowhere, InitDialog, Command, Message };

    ThrowingDialog(Where where, int templateId = IDD_TEST_DIALOG, HWND parent = nullptr)
        : Dialog(templateId, parent), where(where)
    {
    }

    // Posted at the end of the initialisation: the message loop of the
    // mode under test delivers it.
    bool postCommand = false;
    HWND seen = nullptr;

protected:
    bool OnInitDialog() override
    {
        seen = Handle();
        if (where == Where::InitDialog)
            throw HandlerFailure("init");
        if (postCommand)
            PostMessageA(Handle(), WM_COMMAND, MAKEWPARAM(IDC_TEST_THROW, BN_CLICKED), 0);
        return true;
    }
    bool OnCommand(int id, int, HWND) override
    {
        if (id == IDC_TEST_THROW && where == Where::Command)
            throw HandlerFailure("command");
        return false;
    }
    bool OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR&) override
    {
        if (msg == WM_APP && where == Where::Message)
            throw HandlerFailure("message");
        return false;
    }

private:
    Where where;
};

std::string CaughtFrom(ThrowingDialog& dialog, INT_PTR& code)
{
    try {
        code = dialog.DoModal();
    } catch (const HandlerFailure& failure) {
        return failure.what();
    }
    return "nothing";
}

TEST(DialogProcedure, ExceptionEndsAModalDialogAndComesOutOfDoModal)
{
    const struct {
        ThrowingDialog::Where where;
        const char* what;
    } cases[] = {{ThrowingDialog::Where::InitDialog, "init"}, {ThrowingDialog::Where::Command, "command"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingDialog dialog(c.where);
        dialog.postCommand = true;
        INT_PTR code = 12345;
        EXPECT_EQ(c.what, CaughtFrom(dialog, code));
        EXPECT_EQ(12345, code) << "DoModal threw instead of returning";
        ASSERT_NE(nullptr, dialog.seen);
        EXPECT_FALSE(IsWindow(dialog.seen));
        // Nothing is left waiting for a later dialog.
        EXPECT_NO_THROW(Dialog::RethrowPending());
    }
}

// A panel inside a modal dialog ends the dialog that holds it.
class PanelHost : public Dialog {
public:
    PanelHost() : Dialog(IDD_TEST_DIALOG, nullptr) {}
    ThrowingDialog* panel = nullptr;

protected:
    bool OnInitDialog() override
    {
        panel = new ThrowingDialog(ThrowingDialog::Where::Command, IDD_TEST_PANEL, Handle());
        panel->postCommand = true;
        panel->CreateModeless();
        return true;
    }
};

TEST(DialogProcedure, ExceptionInAPanelEndsTheDialogHoldingIt)
{
    PanelHost host;
    std::string what = "nothing";
    try {
        host.DoModal();
    } catch (const HandlerFailure& failure) {
        what = failure.what();
    }
    EXPECT_EQ("command", what);
    ASSERT_NE(nullptr, host.panel);
    EXPECT_FALSE(IsWindow(host.panel->seen));
    delete host.panel;
}

TEST(DialogProcedure, ExceptionInAModelessDialogWaitsForTheCallersLoop)
{
    ThrowingDialog dialog(ThrowingDialog::Where::Message);
    ASSERT_TRUE(dialog.CreateModeless());
    // Sent straight to the procedure by the system, as a caller's pump would
    // dispatch it.
    SendMessageA(dialog.Handle(), WM_APP, 0, 0);
    EXPECT_TRUE(IsWindow(dialog.Handle()));
    EXPECT_THROW(Dialog::RethrowPending(), HandlerFailure);
    EXPECT_NO_THROW(Dialog::RethrowPending());
}

TEST(DialogProcedure, InitialisationFailureComesOutOfCreateModeless)
{
    ThrowingDialog dialog(ThrowingDialog::Where::InitDialog);
    EXPECT_THROW(dialog.CreateModeless(), HandlerFailure);
    EXPECT_NO_THROW(Dialog::RethrowPending());
}

// Answers colour and other direct messages with handles and numbers, and an
// application message with a number. The dialog manager gives the sender
// the procedure's own return for the first kind: written to DWLP_MSGRESULT
// instead, they would reach it as TRUE.
class AnsweringDialog : public Dialog {
public:
    AnsweringDialog() : Dialog(IDD_TEST_DIALOG, nullptr) {}
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    HICON icon = LoadIcon(nullptr, IDI_APPLICATION);

protected:
    bool OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR& result) override
    {
        switch (msg) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            result = reinterpret_cast<INT_PTR>(brush);
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(icon);
            return true;
        case WM_VKEYTOITEM:
            result = -2;
            return true;
        case WM_APP:
            result = 77;
            return true;
        default:
            return false;
        }
    }
};

TEST(DialogProcedure, DirectResultsAreReturnedAndOthersGoThroughMsgResult)
{
    AnsweringDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    HWND hwnd = dialog.Handle();
    HDC dc = GetDC(hwnd);

    const struct {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expected;
    } direct[] = {
        {WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd),
         reinterpret_cast<LRESULT>(dialog.brush)},
        {WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd),
         reinterpret_cast<LRESULT>(dialog.brush)},
        {WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dialog.Item(IDC_TEST_THROW)),
         reinterpret_cast<LRESULT>(dialog.brush)},
        {WM_QUERYDRAGICON, 0, 0, reinterpret_cast<LRESULT>(dialog.icon)},
        {WM_VKEYTOITEM, MAKEWPARAM(VK_DOWN, 0), 0, -2},
    };
    for (const auto& c : direct) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(c.expected, SendMessageA(hwnd, c.msg, c.wParam, c.lParam));
    }

    EXPECT_EQ(77, SendMessageA(hwnd, WM_APP, 0, 0));
    EXPECT_EQ(77, GetWindowLongPtrA(hwnd, DWLP_MSGRESULT));
    ReleaseDC(hwnd, dc);
}

}  // namespace

namespace {

RECT RectIn(HWND window, HWND dialog)
{
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

SIZE ClientSize(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

LONG FontHeight(HWND window)
{
    LOGFONTA font = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
}

LONG ScaledUp(LONG length, int dpi)
{
    return (length * dpi + 95) / 96;
}

// Records the DPI its layout was last applied at.
class DpiDialog : public Dialog {
public:
    DpiDialog() : Dialog(IDD_TEST_DIALOG, nullptr) {}
    int applied = 0;

protected:
    void OnDpiChanged(int dpi) override { applied = dpi; }
};

}  // namespace

TEST(DialogLayout, AMoveToAMonitorOfAnotherDpiLaysTheTemplateOutAtThatDpi)
{
    DpiDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    HWND window = dialog.Handle();
    if (WindowDpi(window) != DesignDpi)
        GTEST_SKIP() << "the display is not at 96 DPI";
    EXPECT_EQ(DesignDpi, dialog.applied);
    HWND button = dialog.Item(IDC_TEST_THROW);
    RECT button96 = RectIn(button, window);
    SIZE client96 = ClientSize(window);
    ASSERT_EQ(-MulDiv(8, 96, 72), FontHeight(button));

    // The system's message: the new DPI, and the window's place there.
    struct Case {
        int dpi;
        RECT place;
    } cases[] = {{192, {40, 30, 500, 400}}, {144, {10, 20, 400, 300}}, {96, {0, 0, 300, 200}}};
    for (const Case& c : cases) {
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&c.place));
        EXPECT_EQ(c.dpi, dialog.applied);
        EXPECT_EQ(c.dpi, dialog.Dpi());
        RECT r = RectIn(button, window);
        EXPECT_EQ(MulDiv(button96.left, c.dpi, 96), r.left) << c.dpi;
        EXPECT_EQ(MulDiv(button96.top, c.dpi, 96), r.top) << c.dpi;
        // Sizes rounded up to whole pixels, edges to the nearest.
        EXPECT_EQ(ScaledUp(button96.right - button96.left, c.dpi), r.right - r.left) << c.dpi;
        EXPECT_EQ(ScaledUp(button96.bottom - button96.top, c.dpi), r.bottom - r.top) << c.dpi;
        SIZE client = ClientSize(window);
        EXPECT_EQ(ScaledUp(client96.cx, c.dpi), client.cx) << c.dpi;
        EXPECT_EQ(ScaledUp(client96.cy, c.dpi), client.cy) << c.dpi;
        RECT frame;
        GetWindowRect(window, &frame);
        EXPECT_EQ(c.place.left, frame.left) << c.dpi;
        EXPECT_EQ(c.place.top, frame.top) << c.dpi;
        // The template's font ("MS Sans Serif" 8) at the new DPI in its
        // controls.
        EXPECT_EQ(-MulDiv(8, c.dpi, 72), FontHeight(button)) << c.dpi;
    }
    dialog.DestroyWindow();
}
