// The wizard's pictures and frame at other DPIs, in this process: the
// picture drawn for a DPI, made smaller where only a larger drawing is
// embedded and never blown up, and a page moved to a monitor of another
// DPI laid out again with its pictures and body at that scale.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "Resource.h"
#include "setup/SplashPage.h"
#include "win/Dpi.h"

namespace {

SIZE SizeOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

SIZE ClientOf(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

}  // namespace

TEST(DpiPictures, EachDpiGetsItsScaleSmallerNeverLarger)
{
    SIZE design = BitmapSize(LoadBitmapResource(IDB_SPLASH).Get());
    ASSERT_GT(design.cx, 0);
    struct Case {
        int dpi;
        int percent;  // of the 96-DPI size
    } cases[] = {
        {96, 100}, {120, 125}, {144, 150}, {168, 175}, {192, 200},
        // Between two drawings: the larger one, made smaller to the DPI.
        {132, 0}, {100, 0},
        // Above the largest drawing: the largest, not blown up.
        {288, 200},
    };
    for (const Case& c : cases) {
        Bitmap picture = LoadPictureForDpi(IDB_SPLASH, c.dpi);
        SIZE size = BitmapSize(picture.Get());
        SIZE want = c.percent != 0 ? SIZE{MulDiv(design.cx, c.percent, 100), MulDiv(design.cy, c.percent, 100)}
                                   : SIZE{MulDiv(design.cx, c.dpi, 96), MulDiv(design.cy, c.dpi, 96)};
        EXPECT_EQ(want.cx, size.cx) << c.dpi;
        EXPECT_EQ(want.cy, size.cy) << c.dpi;
    }
}

TEST(DpiPages, APageMovedToAMonitorOfAnotherDpiIsLaidOutAgainAtIt)
{
    InitCommonControls();
    SplashPage page(nullptr);
    ASSERT_TRUE(page.CreateModeless());
    HWND frame = page.Handle();
    if (WindowDpi(frame) != DesignDpi)
        GTEST_SKIP() << "the display is not at 96 DPI";
    HWND strip = PictureControl(frame);
    HWND animation = GetDlgItem(frame, IDC_ANIMATION);
    HWND picture = PictureControl(page.Body()->Handle());
    ASSERT_NE(nullptr, strip);
    ASSERT_NE(nullptr, picture);
    SIZE strip96 = SizeOf(strip);
    SIZE animation96 = SizeOf(animation);
    SIZE picture96 = SizeOf(picture);
    SIZE client96 = ClientOf(frame);

    RECT place = {20, 10, 900, 700};
    SendMessageA(frame, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&place));
    EXPECT_EQ(192, page.Dpi());
    // The pictures drawn at 200 %, the frame twice its size around them.
    EXPECT_EQ(2 * strip96.cx, SizeOf(strip).cx);
    EXPECT_EQ(2 * strip96.cy, SizeOf(strip).cy);
    EXPECT_EQ(2 * animation96.cx, SizeOf(animation).cx);
    EXPECT_EQ(2 * animation96.cy, SizeOf(animation).cy);
    EXPECT_EQ(2 * picture96.cx, SizeOf(picture).cx);
    EXPECT_EQ(2 * picture96.cy, SizeOf(picture).cy);
    SIZE client = ClientOf(frame);
    EXPECT_EQ(2 * client96.cx, client.cx);
    EXPECT_EQ(2 * client96.cy, client.cy);
    // The body flush with the frame's top and right edges.
    RECT body;
    GetWindowRect(page.Body()->Handle(), &body);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&body), 2);
    EXPECT_EQ(client.cx, body.right);
    EXPECT_EQ(0, body.top);

    // Back at 96 DPI, as the template made it.
    SendMessageA(frame, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&place));
    EXPECT_EQ(strip96.cx, SizeOf(strip).cx);
    EXPECT_EQ(picture96.cy, SizeOf(picture).cy);
    EXPECT_EQ(client96.cx, ClientOf(frame).cx);
    EXPECT_EQ(client96.cy, ClientOf(frame).cy);
    page.DestroyWindow();
}
