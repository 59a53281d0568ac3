#include "setup/BackgroundWindow.h"

#include "core/Str.h"
#include "setup/resources/Resource.h"
#include "win/App.h"
#include "win/Dpi.h"
#include "win/Text.h"

namespace {

constexpr int ShadeCount = 256;

}

BackgroundWindow::BackgroundWindow(bool install)
{
    Str title = LoadText(IDS_APP_TITLE) + " - " + LoadText(install ? IDS_SETUP : IDS_UNINSTALL);
    // Icons loaded from resources are shared and need no destroying.
    HICON icon = LoadIconA(App::Instance(), MAKEINTRESOURCEA(install ? IDI_SETUP : IDI_UNINSTALL));

    if (!Create(title.CStr(), WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SYSMENU, WS_EX_CLIENTEDGE))
        return;
    // An overlapped window always gets a caption at creation; take it away
    // afterwards, together with the sunken edge, before maximising so that
    // the maximised size is the bare screen.
    ModifyStyle(WS_CAPTION, 0);
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    SetBigIcon(icon);
    Show(SW_SHOWMAXIMIZED);
    InvalidateAll();

    LoadPictures(WindowDpi(Handle()));
}

void BackgroundWindow::LoadPictures(int dpi)
{
    sidePicture = LoadPictureForDpi(IDB_SIDE_PICTURE, dpi);
    banner = LoadPictureForDpi(IDB_BANNER, dpi);
}

LRESULT BackgroundWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_DPICHANGED)
        return FrameWindow::OnMessage(msg, wParam, lParam);
    // On a monitor of another scale: its pictures; the window stays
    // maximised on the monitor it is on.
    LoadPictures(HIWORD(wParam));
    InvalidateAll();
    return 0;
}

void BackgroundWindow::OnPaint()
{
    PaintDC dc(Handle());
    SIZE size = ClientSize();
    PaintBackground(dc.Get(), size.cx, size.cy, banner.Get(), sidePicture.Get());
}

int BackgroundShade(int y, int height)
{
    return y * (ShadeCount - 1) / height;
}

void PaintBackground(HDC dc, int width, int height, HBITMAP banner, HBITMAP sidePicture)
{
    Brush shades[ShadeCount];
    for (int i = 0; i < ShadeCount; ++i)
        shades[i].Reset(CreateSolidBrush(RGB(0, 0, ShadeCount - 1 - i)));
    for (int y = 0; y < height; ++y) {
        RECT row = {0, y, width, y + 1};
        FillRect(dc, &row, shades[BackgroundShade(y, height)].Get());
    }

    DrawBitmap(dc, banner, 0, 0, SRCPAINT);
    DrawBitmap(dc, sidePicture, 0, BitmapSize(banner).cy, SRCPAINT);
}
