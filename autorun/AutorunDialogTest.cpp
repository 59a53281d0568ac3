/*
 * Creates the launcher's dialog and reads back what OnInitDialog set up: title, styles, icons,
 * client size and the stacking of the two links. The window handle is used directly, so the dialog
 * object has to stay alive until the last check.
 */
#include "autorun/AutorunDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "autorun/resources/AutorunResource.h"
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
    EXPECT_EQ(0, GetWindowLongPtrA(window, GWL_STYLE) & (WS_CAPTION | WS_BORDER | WS_THICKFRAME));
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_AUTORUN));
    ASSERT_NE(nullptr, icon);
    // LoadIconA returns a shared handle, so loading the same resource again from the same module
    // gives an equal one.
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
        // Taken relative to the link's own corner, then mapped to the dialog: INSTALL, 121 by 39,
        // gives (60, 19), which becomes (147, 334).
        centre.x = (r.left + r.right) / 2 - r.left;
        centre.y = (r.top + r.bottom) / 2 - r.top;
        MapWindowPoints(link, window, &centre, 1);
        // The search follows the stacking order, so a picture above the link would be returned
        // instead.
        EXPECT_EQ(link, ChildWindowFromPointEx(window, centre, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT));
    }
}
