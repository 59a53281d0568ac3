/*
 * Checks the dialog and the resources it shows separately. One test creates the window and reads
 * back its title, styles, icons, client size and links; the others need no window and examine the
 * picture's scales and the icon's sizes. The plates' coordinates repeat those in the dialog's
 * code, so moving a plate means changing both.
 */
#include "autorun/AutorunDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "autorun/resources/AutorunResource.h"
#include "tests/support/PictureScales.h"
#include "win/DllSearch.h"

// The launcher's window made in this process, without its modal loop; the
// test program carries the launcher's resources.

TEST(AutorunDialog, FitsThePictureAndCarriesTitleIconAndLinks)
{
    ASSERT_TRUE(LoadCommonControls());
    AutorunDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    HWND window = dialog.Handle();

    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    EXPECT_EQ(std::string("Quorvex - Autorun"), title);
    EXPECT_NE(0, GetWindowLongPtrA(window, GWL_STYLE) & WS_SYSMENU);
    // WS_CAPTION includes WS_DLGFRAME, so this rules out a dialog frame too.
    EXPECT_EQ(0, GetWindowLongPtrA(window, GWL_STYLE) & (WS_CAPTION | WS_BORDER | WS_THICKFRAME));
    // LoadIconA returns a shared handle, the same for the same module and resource, so handles can
    // be compared and need no destroying.
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_AUTORUN));
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(icon, reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)));
    EXPECT_EQ(icon, reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0)));

    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(600, client.right);
    EXPECT_EQ(407, client.bottom);

    for (int id : {IDC_INSTALL, IDC_QUIT}) {
        SCOPED_TRACE(id);
        HWND link = GetDlgItem(window, id);
        ASSERT_NE(nullptr, link);
        // On top of the picture, so that the mouse finds the link.
        POINT centre = {0, 0};
        RECT r;
        GetWindowRect(link, &r);
        centre.x = (r.left + r.right) / 2 - r.left;
        centre.y = (r.top + r.bottom) / 2 - r.top;
        MapWindowPoints(link, window, &centre, 1);
        // Picture and link both cover this point and the topmost child is returned, so this
        // depends on the order set by OrderLinksForKeyboard.
        EXPECT_EQ(link, ChildWindowFromPointEx(window, centre, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT));
    }
}

TEST(AutorunPicture, EachDpiLoadsTheNearestScaleAtOrAbove)
{
    ExpectBitmapAtEveryScale(IDB_AUTORUN, 600, 407);
    EXPECT_EQ(IconSizes, IconGroupSizes(IDI_AUTORUN));
}

// At every scale the INSTALL and QUIT plates fill the hot areas laid out at
// that scale, rounded as MulDiv rounds: black border inside, sky outside.
TEST(AutorunPicture, PlatesLieUnderTheScaledHotAreas)
{
    const RECT plates[] = {{87, 315, 208, 354}, {374, 315, 495, 354}};
    MemoryDC dc(nullptr);
    ASSERT_TRUE(dc);
    for (int k = 0; k < static_cast<int>(sizeof PictureScales / sizeof PictureScales[0]); ++k) {
        int percent = PictureScales[k];
        Bitmap picture(LoadBitmapA(App::Instance(), MAKEINTRESOURCEA(PICTURE_SCALE_ID(IDB_AUTORUN, k))));
        ASSERT_TRUE(picture);
        // A bitmap cannot be deleted while selected into a DC, so selected is declared after
        // picture and is destroyed first.
        SelectedObject selected(dc.Get(), picture.Get());
        for (const RECT& plate : plates) {
            SCOPED_TRACE(testing::Message() << percent << " % plate at " << plate.left);
            // At 150 %, INSTALL's left edge 87 becomes 130.5, rounded to 131, and its right edge
            // 208 becomes 312.
            int left = ScaledLength(plate.left, percent), top = ScaledLength(plate.top, percent);
            int right = ScaledLength(plate.right, percent), bottom = ScaledLength(plate.bottom, percent);
            const COLORREF black = RGB(0, 0, 0);
            EXPECT_EQ(black, GetPixel(dc.Get(), left, top));
            // right and bottom lie just past the plate: with right at 312, the last black column
            // is 311.
            EXPECT_EQ(black, GetPixel(dc.Get(), right - 1, bottom - 1));
            EXPECT_EQ(black, GetPixel(dc.Get(), left, (top + bottom) / 2));
            EXPECT_NE(black, GetPixel(dc.Get(), left - 1, (top + bottom) / 2));
            EXPECT_NE(black, GetPixel(dc.Get(), right, (top + bottom) / 2));
            EXPECT_NE(black, GetPixel(dc.Get(), (left + right) / 2, top - 1));
            EXPECT_NE(black, GetPixel(dc.Get(), (left + right) / 2, bottom));
        }
    }
}
