/*
 * Checks how a BitmapLink draws, hovers, clicks and names itself, using one link on a small popup
 * parent. The fixture paints a picture whose pixels can be computed from their position, then
 * creates the parent and the link over part of it. The tests send messages straight to the link's
 * window; on the same thread SendMessage returns after the handler has run, so hover, capture and
 * recorded commands can be checked on the next line. Clicks travel from the link to the parent as
 * WM_COMMAND, and the parent keeps them in a list that the table tests clear before each case.
 */
#include "autorun/BitmapLink.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "autorun/HandCursor.h"
#include "autorun/resources/AutorunResource.h"
#include "tests/support/Dib.h"
#include "win/DllSearch.h"
#include "win/FrameWindow.h"
#include "win/Gdi.h"
#include "win/Text.h"

// The links in this process, driven by the messages the system would send
// them; the test program carries the launcher's texts.

namespace {

// Counts the commands its links send.
class ParentWindow : public FrameWindow {
public:
    // Holds WM_COMMAND unpacked the way StaticLink::Click packs it: id in the low word of wParam,
    // notification code in the high word, the link's window in lParam.
    struct Command {
        int id;
        int code;
        HWND control;
    };
    std::vector<Command> commands;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND)
            commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return FrameWindow::OnMessage(msg, wParam, lParam);
    }
};

constexpr int PictureWidth = 40;
constexpr int PictureHeight = 30;
// Away from the picture's origin, so a draw that ignored the source offset would show wrong
// pixels. Its size must agree with LinkWidth and LinkHeight: 30 - 10 = 20 and 20 - 5 = 15.
const RECT LinkArea = {10, 5, 30, 20};
constexpr int LinkWidth = 20;
constexpr int LinkHeight = 15;
constexpr int LinkId = 1003;

COLORREF PicturePixel(int x, int y)
{
    // No channel leaves 0 to 255 within the picture: red ends at 39 * 6 = 234, green at 29 * 8 =
    // 232, and blue falls to 200 - 39 - 29 = 132. Red gives the column and green the row, so a
    // shift by one pixel is noticed.
    return RGB(x * 6, y * 8, 200 - x - y);
}

COLORREF Inverted(COLORREF c)
{
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

class LinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the link is created, because StaticLink::OnCreate makes a tooltip window,
        // whose class belongs to the common controls.
        ASSERT_TRUE(LoadCommonControls());
        for (int y = 0; y < PictureHeight; ++y)
            for (int x = 0; x < PictureWidth; ++x)
                picture.Set(x, y, PicturePixel(x, y));
        pictureBitmap = picture.bitmap.Get();
        ASSERT_TRUE(parent.Create("links", WS_POPUP | WS_VISIBLE, 0, nullptr, 0, 0, PictureWidth, PictureHeight));
        ASSERT_TRUE(link.Create(parent.Handle(), LinkId, pictureBitmap, IDS_QUIT_NAME, IDS_QUIT_TIP, LinkArea));
    }

    // Coordinates are the link's client pixels and may be negative: -5 is packed as the 16-bit
    // 0xFFFB, and GET_X_LPARAM reads it back as -5.
    void Move(int x, int y) { SendMessageA(link.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    // Every command the parent got is the link's click.
    void ExpectOnlyClicks() const
    {
        // Passes on an empty list, so callers check the number of commands themselves.
        for (const auto& command : parent.commands) {
            EXPECT_EQ(LinkId, command.id);
            EXPECT_EQ(BN_CLICKED, command.code);
            EXPECT_EQ(link.Handle(), command.control);
        }
    }
    void Release(int x, int y) { SendMessageA(link.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

    // Members are destroyed in reverse order, the link first and the picture last, so the bitmap
    // outlives the link that only borrows it.
    Dib picture{PictureWidth, PictureHeight, RGB(0, 0, 0)};
    HBITMAP pictureBitmap = nullptr;
    ParentWindow parent;
    BitmapLink link;
};

}  // namespace

TEST_F(LinkTest, SitsAtItsRectangleAndTakesTheMouse)
{
    RECT r;
    GetWindowRect(link.Handle(), &r);
    // GetWindowRect gives screen coordinates, while LinkArea is in the parent's client pixels. The
    // count of 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, parent.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(LinkArea.left, r.left);
    EXPECT_EQ(LinkArea.top, r.top);
    EXPECT_EQ(LinkArea.right, r.right);
    EXPECT_EQ(LinkArea.bottom, r.bottom);
    EXPECT_EQ(LinkId, GetDlgCtrlID(link.Handle()));
    EXPECT_EQ(HTCLIENT, SendMessageA(link.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 1)));
}

TEST_F(LinkTest, ShowsTheHandCursor)
{
    HCURSOR hand = HandCursor();
    ASSERT_NE(nullptr, hand);
    // Starts from the arrow, so that a hand found afterwards was set by the message.
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    EXPECT_TRUE(SendMessageA(link.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(link.Handle()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(hand, GetCursor());
}

TEST_F(LinkTest, TheTooltipCarriesTheTextOfItsNumber)
{
    ASSERT_NE(nullptr, link.ToolTip());
    char text[80] = "";
    TOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    // The tooltip finds a tool by hwnd and uId together; both must be the link's window, as
    // StaticLink registered it.
    tool.hwnd = link.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(link.Handle());
    tool.lpszText = text;
    SendMessageA(link.ToolTip(), TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::string("  !!  "), text);
    EXPECT_EQ(std::string(LoadText(IDS_QUIT_TIP).CStr()), text);
}

TEST_F(LinkTest, DrawsItsPartOfThePictureInvertedWhileHovered)
{
    struct Case {
        const char* name;
        bool hovered;
        int paints;
    };
    const Case cases[] = {
        {"normal", false, 1},
        {"normal, painted again", false, 2},
        {"hovered", true, 1},
        // A second paint while hovered must not turn the link back.
        {"hovered, painted again", true, 2},
        {"hovered, painted three times", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hover carries over from one case to the next, so each case sets it by a move inside or
        // outside the link.
        if (c.hovered)
            Move(3, 3);
        else
            Move(-5, -5);
        ASSERT_EQ(c.hovered, link.Hovered());
        // The fill colour occurs neither in the picture nor in its inverse, so an unpainted pixel
        // counts as wrong.
        Dib screen(LinkWidth, LinkHeight, RGB(1, 2, 3));
        MemoryDC dc(nullptr);
        SelectedObject selected(dc.Get(), screen.bitmap.Get());
        for (int i = 0; i < c.paints; ++i)
            link.Draw(dc.Get());
        // GDI may still hold drawing calls in its batch; they must reach the bitmap before its
        // pixels are read.
        GdiFlush();
        int wrong = 0;
        for (int y = 0; y < LinkHeight; ++y)
            for (int x = 0; x < LinkWidth; ++x) {
                // Link pixel (0, 0) is picture pixel (10, 5), RGB(60, 40, 185), or RGB(195, 215,
                // 70) while hovered.
                COLORREF want = PicturePixel(LinkArea.left + x, LinkArea.top + y);
                if (c.hovered)
                    want = Inverted(want);
                wrong += screen.At(x, y) != want;
            }
        EXPECT_EQ(0, wrong);
    }
}

TEST_F(LinkTest, FollowsTheMouseInAndOutAndClicksOnRelease)
{
    struct Step {
        const char* what;
        UINT msg;
        int x, y;
        bool hovered;
        bool captured;
        // The total since the case began, not the number this step adds.
        size_t commands;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // PtInRect leaves out the right and bottom edges, so y = LinkHeight (15) is the first row
    // outside.
    const Case cases[] = {
        {"in, about, out",
         {{"enter", WM_MOUSEMOVE, 2, 2, true, true, 0},
          {"move inside", WM_MOUSEMOVE, 12, 9, true, true, 0},
          {"leave to the left", WM_MOUSEMOVE, -3, 9, false, false, 0},
          {"come back", WM_MOUSEMOVE, 5, 5, true, true, 0},
          {"leave below", WM_MOUSEMOVE, 5, LinkHeight, false, false, 0}}},
        {"release inside clicks",
         {{"enter", WM_MOUSEMOVE, 4, 4, true, true, 0}, {"release", WM_LBUTTONUP, 4, 4, false, false, 1}}},
        {"release outside does not click",
         {{"enter", WM_MOUSEMOVE, 4, 4, true, true, 0},
          {"release outside", WM_LBUTTONUP, LinkWidth + 3, 4, false, false, 0}}},
        {"focus lost",
         {{"enter", WM_MOUSEMOVE, 4, 4, true, true, 0}, {"focus lost", WM_KILLFOCUS, 0, 0, false, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.commands.clear();
        // Ends any hover left by the case before; a link that is not hovered ignores a move
        // outside.
        Move(-5, -5);
        ASSERT_FALSE(link.Hovered());
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.what);
            if (s.msg == WM_KILLFOCUS)
                SendMessageA(link.Handle(), WM_KILLFOCUS, 0, 0);
            else
                SendMessageA(link.Handle(), s.msg, 0, MAKELPARAM(s.x, s.y));
            EXPECT_EQ(s.hovered, link.Hovered());
            // The link holds the capture just while hovered; without it, the move that leaves the
            // link would go to another window.
            EXPECT_EQ(s.captured, GetCapture() == link.Handle());
            ASSERT_EQ(s.commands, parent.commands.size());
        }
        ExpectOnlyClicks();
    }
}

TEST_F(LinkTest, LosingTheCaptureEndsTheHover)
{
    Move(4, 4);
    ASSERT_TRUE(link.Hovered());
    // Taking the capture sends WM_CAPTURECHANGED to the link before SetCapture returns.
    SetCapture(parent.Handle());
    EXPECT_FALSE(link.Hovered());
    // Gives up the parent's capture, so that it does not reach into later tests.
    ReleaseCapture();
}

TEST_F(LinkTest, CarriesItsNameAndIsATabStop)
{
    char text[32] = "";
    GetWindowTextA(link.Handle(), text, sizeof text);
    EXPECT_STREQ("Quit", text);
    EXPECT_STREQ(LoadText(IDS_QUIT_NAME).CStr(), text);
    // The dialog manager's Tab key stops only at controls with this style.
    EXPECT_NE(0, GetWindowLongPtrA(link.Handle(), GWL_STYLE) & WS_TABSTOP);
}

TEST_F(LinkTest, SpaceReleasedAfterItsPressAndBmClickClick)
{
    // Key messages as the dialog manager passes them on: bit 30 of a
    // key-down set for a repeat.
    constexpr LPARAM Repeat = 1 << 30;
    struct Message {
        UINT msg;
        WPARAM key;
        LPARAM flags;
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        size_t commands;
    };
    const Case cases[] = {
        {"Space pressed and released", {{WM_KEYDOWN, VK_SPACE, 0}, {WM_KEYUP, VK_SPACE, 0}}, 1},
        {"held Space repeats, one click",
         {{WM_KEYDOWN, VK_SPACE, 0}, {WM_KEYDOWN, VK_SPACE, Repeat}, {WM_KEYDOWN, VK_SPACE, Repeat},
          {WM_KEYUP, VK_SPACE, 0}},
         1},
        // A press that began elsewhere (on a message box's button) is none
        // of the link's.
        {"Space released only", {{WM_KEYUP, VK_SPACE, 0}}, 0},
        {"focus lost between", {{WM_KEYDOWN, VK_SPACE, 0}, {WM_KILLFOCUS, 0, 0}, {WM_KEYUP, VK_SPACE, 0}}, 0},
        {"another key", {{WM_KEYDOWN, 'A', 0}, {WM_KEYUP, 'A', 0}}, 0},
        {"BM_CLICK", {{BM_CLICK, 0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the list is enough here: each case ends with no Space press pending, since the
        // release or the loss of focus drops it.
        parent.commands.clear();
        for (const Message& m : c.messages)
            SendMessageA(link.Handle(), m.msg, m.key, m.flags);
        ASSERT_EQ(c.commands, parent.commands.size());
        ExpectOnlyClicks();
    }
}
