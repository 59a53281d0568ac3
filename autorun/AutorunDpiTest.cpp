// The launcher moved to a monitor of another DPI, in this process: its
// picture drawn for that scale, the window fitted to it, and the links on
// the picture's plates there.
#include "autorun/AutorunDialog.h"

#include <gtest/gtest.h>

#include "autorun/resources/AutorunResource.h"
#include "tests/support/PictureScales.h"
#include "win/DllSearch.h"
#include "win/Dpi.h"

TEST(AutorunDpi, AMoveToAMonitorOfAnotherDpiShowsThePictureAndLinksAtItsScale)
{
    ASSERT_TRUE(LoadCommonControls());
    AutorunDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    HWND window = dialog.Handle();
    if (WindowDpi(window) != DesignDpi)
        GTEST_SKIP() << "the display is not at 96 DPI";
    const struct {
        int id;
        RECT plate;  // in the 100 % picture
    } links[] = {{IDC_INSTALL, {87, 315, 208, 354}}, {IDC_QUIT, {374, 315, 495, 354}}};

    for (int percent : {150, 200, 125, 100}) {
        SCOPED_TRACE(percent);
        int dpi = percent * DesignDpi / 100;
        // Only the position should survive: FitToPicture replaces the size with the picture's, 900
        // by 611 at 150 %. 800 by 600 matches none of the scales tried, so a window left at the
        // suggested size fails.
        RECT place = {30, 20, 30 + 800, 20 + 600};
        // SendMessageA returns after the dialog has handled the move, so the sizes can be read
        // without waiting.
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&place));
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(ScaledLength(600, percent), client.right);
        EXPECT_EQ(ScaledLength(407, percent), client.bottom);
        RECT frame;
        GetWindowRect(window, &frame);
        // The links already exist, so OnDpiChanged does not centre the window again.
        EXPECT_EQ(place.left, frame.left);
        EXPECT_EQ(place.top, frame.top);
        for (const auto& link : links) {
            RECT r;
            GetWindowRect(GetDlgItem(window, link.id), &r);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            // The dialog scales by the ratio of picture widths, 900 to 600 at 150 %, which must
            // round to the same edges as the percentage does: 87 gives 131 either way.
            EXPECT_EQ(ScaledLength(link.plate.left, percent), r.left) << link.id;
            EXPECT_EQ(ScaledLength(link.plate.top, percent), r.top) << link.id;
            EXPECT_EQ(ScaledLength(link.plate.right, percent), r.right) << link.id;
            EXPECT_EQ(ScaledLength(link.plate.bottom, percent), r.bottom) << link.id;
        }
    }
    dialog.DestroyWindow();
}
