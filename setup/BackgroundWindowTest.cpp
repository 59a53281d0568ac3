/*
 * Checks the painted gradient and pictures pixel by pixel, then the real window's title, icon,
 * styles and deletion. The first three tests run PaintBackground on a small bitmap selected into a
 * memory DC and call GdiFlush, so that batched drawing is finished before pixels are read. The
 * last two create a BackgroundWindow next to an App and end by destroying the window, which
 * deletes the object too.
 */
#include "setup/BackgroundWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "setup/resources/Resource.h"
#include "tests/support/Dib.h"
#include "win/App.h"

TEST(BackgroundWindow, GradientRowsDarkenFromPureBlue)
{
    struct Case {
        int height;
        int row;
        int blue;
    };
    // The shade is y * 255 / height in whole numbers: row 384 of 768 gives 127, so blue 128; row 3
    // gives 765 / 768 = 0 and row 4 gives 1020 / 768 = 1. Row 767 gives 254, so blue ends at 1,
    // not 0.
    const Case cases[] = {
        {768, 0, 255}, {768, 384, 128}, {768, 767, 1}, {768, 3, 255}, {768, 4, 254},
        {1, 0, 255},   {2, 1, 128},     {256, 255, 1}, {600, 599, 1}, {1024, 512, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, row " << c.row);
        // The fill has red and green in it, which no gradient row has, so an unpainted pixel would
        // show.
        Dib target(3, c.height, RGB(0x11, 0x22, 0x33));
        MemoryDC dc(nullptr);
        SelectedObject selected(dc.Get(), target.bitmap.Get());
        PaintBackground(dc.Get(), 3, c.height, nullptr, nullptr);
        GdiFlush();
        EXPECT_EQ(RGB(0, 0, c.blue), target.At(0, c.row));
        EXPECT_EQ(RGB(0, 0, c.blue), target.At(2, c.row));
    }
}

TEST(BackgroundWindow, EmptyClientAreaPaintsNothing)
{
    Dib target(2, 2, RGB(0x11, 0x22, 0x33));
    MemoryDC dc(nullptr);
    SelectedObject selected(dc.Get(), target.bitmap.Get());
    // With no rows the gradient loop is not entered, so BackgroundShade never divides by the zero
    // height.
    PaintBackground(dc.Get(), 2, 0, nullptr, nullptr);
    GdiFlush();
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), target.At(0, 0));
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), target.At(1, 1));
}

TEST(BackgroundWindow, PicturesAreOredInBannerFirstThenTheTallPictureBelowIt)
{
    // On 256 rows row y has blue 255 - y * 255 / 256.
    const int height = 256;
    Dib target(4, height, RGB(0x11, 0x22, 0x33));
    Dib banner(3, 2, RGB(0, 0, 0));
    banner.Set(1, 0, RGB(0xFF, 0xFF, 0xFF));
    // The blue 0x01 vanishes into row 0's 0xFF, while red and green pass unchanged over the
    // gradient's zeros.
    banner.Set(2, 0, RGB(0x80, 0x40, 0x01));
    banner.Set(0, 1, RGB(0x00, 0xFF, 0x00));
    Dib tall(2, 3, RGB(0, 0, 0));
    tall.Set(0, 0, RGB(0xFF, 0xFF, 0xFF));
    tall.Set(1, 2, RGB(0x20, 0x00, 0x00));

    MemoryDC dc(nullptr);
    SelectedObject selected(dc.Get(), target.bitmap.Get());
    PaintBackground(dc.Get(), 4, height, banner.bitmap.Get(), tall.bitmap.Get());
    GdiFlush();

    struct Case {
        int x, y;
        COLORREF expected;
    };
    // The tall picture's pixel (1, 2) lands on row 2 + 2 = 4, where the shade is 4 * 255 / 256 = 3
    // and blue is 252, or 0xFC.
    const Case cases[] = {
        {0, 0, RGB(0x00, 0x00, 0xFF)},  // black banner pixel: gradient
        {1, 0, RGB(0xFF, 0xFF, 0xFF)},  // white stays white
        {2, 0, RGB(0x80, 0x40, 0xFF)},  // combined bit by bit
        {3, 0, RGB(0x00, 0x00, 0xFF)},  // right of the banner
        {0, 1, RGB(0x00, 0xFF, 0xFF)},  // green over row 1 (still blue 255)
        {0, 2, RGB(0xFF, 0xFF, 0xFF)},  // the tall picture starts at the banner's height
        {1, 2, RGB(0x00, 0x00, 0xFE)},
        {1, 4, RGB(0x20, 0x00, 0xFC)},
        {0, 5, RGB(0x00, 0x00, 0xFB)},  // below both pictures
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(c.expected, target.At(c.x, c.y));
    }
}

TEST(BackgroundWindow, ShowsTheRolesTitleAndIconMaximisedWithoutCaption)
{
    // The icon is read here, in-process: Wine answers WM_GETICON from
    // another process with no icon.
    struct Case {
        bool install;
        const char* title;
        int icon;
    };
    const Case cases[] = {{true, "Quorvex - Setup", IDI_SETUP}, {false, "Quorvex - Uninstall", IDI_UNINSTALL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        App app;
        // No delete follows: PostNcDestroy frees the object during DestroyWindow, so after that
        // only the saved handle may be used.
        auto* window = new BackgroundWindow(c.install);
        app.SetMainWindow(window);
        HWND hwnd = window->Handle();
        ASSERT_NE(nullptr, hwnd);

        char title[64] = {};
        GetWindowTextA(hwnd, title, sizeof title);
        EXPECT_STREQ(c.title, title);
        // LoadIconA returns the same shared handle for an icon already loaded, so comparing
        // handles is enough.
        HICON expected = LoadIconA(App::Instance(), MAKEINTRESOURCEA(c.icon));
        ASSERT_NE(nullptr, expected);
        EXPECT_EQ(reinterpret_cast<LRESULT>(expected), SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0));
        EXPECT_TRUE(IsZoomed(hwnd));
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(0, GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CAPTION);
        EXPECT_EQ(0, GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        EXPECT_EQ(nullptr, GetParent(hwnd));

        // The window goes and takes its object and the main-window pointer
        // with it; the object's own deletion is what PostNcDestroy does.
        DestroyWindow(hwnd);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(nullptr, app.MainWindow());
    }
}

TEST(BackgroundWindow, PaintsTheProgramsPicturesOverTheGradient)
{
    App app;
    auto* window = new BackgroundWindow(true);
    HWND hwnd = window->Handle();
    ASSERT_NE(nullptr, hwnd);
    UpdateWindow(hwnd);

    // The pictures' sizes are checked in PicturesTest.
    Bitmap banner = LoadBitmapResource(IDB_BANNER);
    Bitmap side = LoadBitmapResource(IDB_SIDE_PICTURE);
    ASSERT_TRUE(banner);
    ASSERT_TRUE(side);

    // Painted into a memory copy of the client area, the pictures change
    // some pixels in their rectangles and none outside them.
    SIZE size = window->ClientSize();
    WindowDC screen(hwnd);
    MemoryDC withPictures(screen.Get());
    MemoryDC without(screen.Get());
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // a monochrome copy.
    Bitmap a(CreateCompatibleBitmap(screen.Get(), size.cx, size.cy));
    Bitmap b(CreateCompatibleBitmap(screen.Get(), size.cx, size.cy));
    {
        // The inner scope ends both selections before the bitmaps are destroyed; GDI objects must
        // not be deleted while selected into a DC.
        SelectedObject sa(withPictures.Get(), a.Get());
        SelectedObject sb(without.Get(), b.Get());
        PaintBackground(withPictures.Get(), size.cx, size.cy, banner.Get(), side.Get());
        PaintBackground(without.Get(), size.cx, size.cy, nullptr, nullptr);
        int changedInBanner = 0, changedInSide = 0, changedOutside = 0;
        // The banner covers 347 x 91 pixels and the tall picture 265 x 614 below it; the extra 4
        // rows and columns catch drawing that spills over. Steps of 2 sample a quarter of the
        // pixels, still 174 x 46 in the banner, and size.cy stops the scan on a short screen.
        for (int y = 0; y < 91 + 614 + 4 && y < size.cy; y += 2) {
            for (int x = 0; x < 347 + 4; x += 2) {
                if (GetPixel(withPictures.Get(), x, y) == GetPixel(without.Get(), x, y))
                    continue;
                if (y < 91 && x < 347)
                    ++changedInBanner;
                else if (y >= 91 && y < 91 + 614 && x < 265)
                    ++changedInSide;
                else
                    ++changedOutside;
            }
        }
        EXPECT_GT(changedInBanner, 100);
        EXPECT_GT(changedInSide, 100);
        EXPECT_EQ(0, changedOutside);
    }
    DestroyWindow(hwnd);
}
