#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "Resource.h"

// The wizard's templates laid out by the dialog manager in this process,
// in the prefix's fonts: the frame's sizes in pixels are Windows' own for
// "MS Sans Serif" 8 (6 x 13 dialog base units), the pictures, sized in
// pixels, fill their frames, sized in dialog units, and the licence page's
// texts fit their fields also in a font of 7 units to the character (what
// a prefix without Windows' fonts draws them with).

namespace {

INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG;
}

// A template of this program, made modeless; destroyed with the object.
class Template {
public:
    Template(int id, HWND parent)
        : window(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), parent, PlainProc, 0))
    {
    }
    ~Template()
    {
        if (window != nullptr)
            DestroyWindow(window);
    }
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    HWND Handle() const { return window; }
    // A rectangle of the template in dialog units, in pixels.
    RECT Map(int x, int y, int width, int height) const
    {
        RECT r = {x, y, x + width, y + height};
        MapDialogRect(window, &r);
        return r;
    }
    // A control's rectangle in the template's client pixels.
    RECT Place(HWND control) const
    {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

private:
    HWND window;
};

// The child that is a picture of the given bitmap.
HWND PictureOf(HWND dialog, int bitmapId)
{
    HANDLE wanted = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, 0);
    BITMAP want = {};
    GetObjectA(wanted, sizeof want, &want);
    DeleteObject(wanted);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
            continue;
        auto bitmap = reinterpret_cast<HBITMAP>(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP have = {};
        if (bitmap != nullptr && GetObjectA(bitmap, sizeof have, &have) != 0 && have.bmWidth == want.bmWidth &&
            have.bmHeight == want.bmHeight)
            return child;
    }
    return nullptr;
}

// The child static showing the given text.
HWND TextControl(HWND dialog, const std::string& text)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char have[256] = "";
        GetWindowTextA(child, have, sizeof have);
        if (text == have)
            return child;
    }
    return nullptr;
}

class Metrics : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_ANIMATE_CLASS};
        ASSERT_TRUE(InitCommonControlsEx(&init));
        parent = CreateWindowExA(0, "Static", "parent", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, parent);
    }
    void TearDown() override { DestroyWindow(parent); }

    HWND parent = nullptr;
};

}  // namespace

TEST_F(Metrics, TheFrameHasWindowsSizesInPixels)
{
    Template frame(IDD_FRAME, nullptr);
    ASSERT_NE(nullptr, frame.Handle());
    RECT unit = frame.Map(0, 0, 4, 8);
    EXPECT_EQ(6, unit.right);
    EXPECT_EQ(13, unit.bottom);

    RECT next = frame.Place(GetDlgItem(frame.Handle(), IDC_NEXT));
    EXPECT_EQ(75, next.right - next.left);
    EXPECT_EQ(23, next.bottom - next.top);

    // 279 x 189 units: 418.5 x 307.1 pixels, rounded as the dialog manager
    // rounds.
    RECT client;
    GetClientRect(frame.Handle(), &client);
    RECT whole = frame.Map(0, 0, 279, 189);
    EXPECT_EQ(whole.right, client.right);
    EXPECT_EQ(whole.bottom, client.bottom);
    EXPECT_NEAR(418, client.right, 1);
    EXPECT_EQ(307, client.bottom);
}

TEST_F(Metrics, TheFilmStripFillsItsFrame)
{
    Template frame(IDD_FRAME, nullptr);
    ASSERT_NE(nullptr, frame.Handle());
    HWND strip = PictureOf(frame.Handle(), IDB_STRIP);
    ASSERT_NE(nullptr, strip);
    RECT picture = frame.Place(strip);
    // The frame's inside: between the black bars at 7 and 49 across, below
    // the animation at 51 and above the bar at 177 down.
    RECT leftBar = frame.Map(7, 7, 4, 175);
    RECT rightBar = frame.Map(49, 7, 4, 175);
    RECT bottomBar = frame.Map(10, 177, 39, 4);
    EXPECT_LE(picture.left, leftBar.right);
    EXPECT_GE(picture.right, rightBar.left);
    EXPECT_GE(picture.bottom, bottomBar.top);
}

TEST_F(Metrics, TheSplashPictureSitsInTheMiddleOfItsPage)
{
    Template body(IDD_SPLASH, parent);
    ASSERT_NE(nullptr, body.Handle());
    HWND splash = PictureOf(body.Handle(), IDB_SPLASH);
    ASSERT_NE(nullptr, splash);
    RECT picture = body.Place(splash);
    RECT page;
    GetClientRect(body.Handle(), &page);
    RECT frame = body.Map(8, 7, 214, 144);
    // The picture fills the frame the template gives it, but for the few
    // pixels the template leaves at Windows' metrics (15 across, 4 down;
    // at 7 units to the character 68 across), and the page's margin to its
    // right is not much wider than the one to its left (20 and 12 pixels;
    // 74 and 14 at 7 units).
    EXPECT_GE((picture.right - picture.left) * 10, (frame.right - frame.left) * 9);
    EXPECT_GE((picture.bottom - picture.top) * 10, (frame.bottom - frame.top) * 9);
    EXPECT_LE(page.right - picture.right, 2 * picture.left);
}

TEST_F(Metrics, TheLicenceQuestionAndAnswersFitAlsoAtSevenUnitsToTheCharacter)
{
    Template body(IDD_LICENCE, parent);
    ASSERT_NE(nullptr, body.Handle());
    const std::string question = "Do you agree with the terms of this license ?";
    struct Field {
        HWND control;
        std::string text;
        bool radio;
    };
    const Field fields[] = {
        {TextControl(body.Handle(), question), question, false},
        {GetDlgItem(body.Handle(), IDC_LICENCE_YES), "Yes", true},
        {GetDlgItem(body.Handle(), IDC_LICENCE_NO), "No", true},
    };

    HDC dc = GetDC(body.Handle());
    auto dialogFont = reinterpret_cast<HFONT>(SendMessageA(body.Handle(), WM_GETFONT, 0, 0));
    // DejaVu Sans at the size "MS Sans Serif" 8 asks for: what Wine draws
    // the templates with when the prefix lacks Windows' fonts.
    LOGFONTA wide = {};
    wide.lfHeight = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lstrcpyA(wide.lfFaceName, "DejaVu Sans");
    HFONT wideFont = CreateFontIndirectA(&wide);

    struct Metric {
        const char* name;
        HFONT font;
    };
    for (const Metric& m : {Metric{"the dialog's font", dialogFont}, Metric{"DejaVu Sans", wideFont}}) {
        SCOPED_TRACE(m.name);
        HGDIOBJ previous = SelectObject(dc, m.font);
        char face[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof face, face);
        if (m.font == wideFont && std::string(face) != "DejaVu Sans") {
            SelectObject(dc, previous);
            continue;  // not installed here
        }
        // Dialog base units as the dialog manager measures them.
        SIZE alphabet;
        GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
        int baseX = (alphabet.cx / 26 + 1) / 2;
        if (m.font == wideFont) {
            EXPECT_EQ(7, baseX);
        }
        RECT unitRect = body.Map(0, 0, 4, 8);
        for (const Field& f : fields) {
            SCOPED_TRACE(f.text);
            ASSERT_NE(nullptr, f.control);
            RECT r = body.Place(f.control);
            // The control's width in its units, then in this font's pixels.
            int units = MulDiv(r.right - r.left, 4, unitRect.right);
            int room = MulDiv(units, baseX, 4);
            SIZE text;
            GetTextExtentPoint32A(dc, f.text.c_str(), static_cast<int>(f.text.size()), &text);
            int needed = text.cx + (f.radio ? GetSystemMetrics(SM_CXMENUCHECK) + 3 : 0);
            EXPECT_LE(needed, room);
        }
        SelectObject(dc, previous);
    }
    DeleteObject(wideFont);
    ReleaseDC(body.Handle(), dc);
}

// The title bar's buttons are glyphs of the Marlett font (the close button
// is its letter "r"): without the font they show the letter.
TEST(Fonts, MarlettAndTheBitmapMsSansSerifAreThere)
{
    struct Case {
        const char* face;
        BYTE pitchAndFamilyBits;  // TMPF_VECTOR and TMPF_TRUETYPE
    };
    const Case cases[] = {{"Marlett", TMPF_VECTOR | TMPF_TRUETYPE}, {"MS Sans Serif", 0}};
    HDC dc = GetDC(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        LOGFONTA asked = {};
        asked.lfHeight = -11;
        asked.lfCharSet = DEFAULT_CHARSET;
        lstrcpyA(asked.lfFaceName, c.face);
        HFONT font = CreateFontIndirectA(&asked);
        HGDIOBJ previous = SelectObject(dc, font);
        char face[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof face, face);
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        EXPECT_EQ(std::string(c.face), face);
        EXPECT_EQ(c.pitchAndFamilyBits, metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE));
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
}
