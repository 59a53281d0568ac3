/*
 * Checks Control against real windows of the system's Static class. ProbeControl answers one
 * message itself, counts what it hands to Control::OnMessage and records its OnCreate calls, so a
 * test can tell who handled a message. The tests follow a window from Create or Attach through
 * message routing to its end, whether the object or the parent goes first.
 */
#include "win/Control.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lies in the WM_APP range, which system classes leave alone, so a non-zero answer can come only
// from ProbeControl.
constexpr UINT ProbeMessage = WM_APP + 7;
constexpr LRESULT ProbeAnswer = 4711;

// Answers ProbeMessage itself and counts the rest on their way to the
// class's own procedure.
class ProbeControl : public Control {
public:
    int creates = 0;
    bool hadWindowAtCreate = false;
    int passedOn = 0;

protected:
    void OnCreate() override
    {
        ++creates;
        hadWindowAtCreate = Handle() != nullptr;
    }
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Adding wParam shows that the parameters arrive too: sending 3 must bring back 4711 + 3 =
        // 4714.
        if (msg == ProbeMessage)
            return ProbeAnswer + static_cast<LRESULT>(wParam);
        ++passedOn;
        return Control::OnMessage(msg, wParam, lParam);
    }
};

// A plain top-level window to hold the controls.
class ParentWindow {
public:
    ParentWindow() : hwnd(CreateWindowExA(0, "Static", "parent", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                          GetModuleHandleA(nullptr), nullptr))
    {
    }
    ~ParentWindow()
    {
        // The window may be gone already; otherwise destroying it takes its child windows along.
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
    HWND hwnd;
};

const RECT Area = {10, 20, 110, 60};

}  // namespace

TEST(Control, CreatesTheChildAndCallsOnCreateOnce)
{
    ParentWindow parent;
    ProbeControl control;
    ASSERT_TRUE(control.Create("Static", "text", WS_VISIBLE, 0, Area, parent.hwnd, 1234));
    EXPECT_EQ(1, control.creates);
    EXPECT_TRUE(control.hadWindowAtCreate);
    EXPECT_EQ(parent.hwnd, control.Parent());
    EXPECT_EQ(1234, control.Id());
    EXPECT_NE(0, GetWindowLongPtrA(control.Handle(), GWL_STYLE) & WS_CHILD);
    RECT r;
    GetWindowRect(control.Handle(), &r);
    // GetWindowRect gives screen coordinates, whereas Area is relative to the parent's client
    // area. Mapping from null means from the screen, and the count of 2 treats the RECT as its two
    // corner points.
    MapWindowPoints(nullptr, parent.hwnd, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(Area.left, r.left);
    EXPECT_EQ(Area.top, r.top);
    EXPECT_EQ(Area.right, r.right);
    EXPECT_EQ(Area.bottom, r.bottom);

    // A second window for the same object is refused.
    EXPECT_FALSE(control.Create("Static", "", WS_VISIBLE, 0, Area, parent.hwnd, 1235));
    EXPECT_EQ(1, control.creates);
}

TEST(Control, RoutesMessagesToTheObjectAndTheRestToTheClass)
{
    ParentWindow parent;
    ProbeControl control;
    ASSERT_TRUE(control.Create("Static", "first", WS_VISIBLE, 0, Area, parent.hwnd, 1));
    EXPECT_EQ(ProbeAnswer + 3, SendMessageA(control.Handle(), ProbeMessage, 3, 0));

    // Counted from here because creation may have passed messages on already. Setting and reading
    // the text sends WM_SETTEXT and WM_GETTEXT, hence at least two more.
    int before = control.passedOn;
    SetWindowTextA(control.Handle(), "second");
    char text[32] = "";
    GetWindowTextA(control.Handle(), text, sizeof text);
    EXPECT_STREQ("second", text);
    EXPECT_GE(control.passedOn, before + 2);
}

TEST(Control, DeletingTheObjectDestroysTheWindow)
{
    ParentWindow parent;
    auto* control = new ProbeControl;
    ASSERT_TRUE(control->Create("Static", "", WS_VISIBLE, 0, Area, parent.hwnd, 1));
    HWND window = control->Handle();
    delete control;
    EXPECT_FALSE(IsWindow(window));
}

TEST(Control, AWindowDestroyedWithItsParentLeavesTheObjectWithout)
{
    // On the heap, so that the parent can go while control is still alive.
    auto* parent = new ParentWindow;
    ProbeControl control;
    ASSERT_TRUE(control.Create("Static", "", WS_VISIBLE, 0, Area, parent->hwnd, 1));
    HWND window = control.Handle();
    delete parent;
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, control.Handle());
}

TEST(Control, AttachTakesOverAControlThatExists)
{
    ParentWindow parent;
    HWND existing = CreateWindowExA(0, "Static", "made elsewhere", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent.hwnd,
                                    reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, existing);
    ProbeControl control;
    EXPECT_FALSE(control.Attach(nullptr));
    ASSERT_TRUE(control.Attach(existing));
    EXPECT_EQ(existing, control.Handle());
    // Attach must not report a creation.
    EXPECT_EQ(0, control.creates);
    EXPECT_EQ(ProbeAnswer + 1, SendMessageA(existing, ProbeMessage, 1, 0));
    // The class's own procedure still answers the rest.
    char text[32] = "";
    GetWindowTextA(existing, text, sizeof text);
    EXPECT_STREQ("made elsewhere", text);

    // One window an object.
    HWND other = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 5, 5, parent.hwnd, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    EXPECT_FALSE(control.Attach(other));
    // The refused window was not subclassed: Static answers 0 to the unknown message, where
    // ProbeControl would give 4712.
    EXPECT_EQ(0, SendMessageA(other, ProbeMessage, 1, 0));
}
