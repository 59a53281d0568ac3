#include "autorun/BitmapLink.h"

#include "win/Dpi.h"
#include "win/Gdi.h"
#include "win/Text.h"

namespace {

// The focus rectangle's distance from the link's edges, inside the plate.
constexpr int FocusInset = 3;

}  // namespace

bool BitmapLink::Create(HWND parent, int id, HBITMAP linkPicture, unsigned nameId, unsigned tipId, const RECT& rect)
{
    source = rect;
    if (!StaticLink::Create(parent, id, LoadText(nameId).CStr(), rect))
        return false;
    picture = linkPicture;
    SetTipText(LoadText(tipId).CStr());
    // Above the picture control, which would otherwise paint over the link
    // and take its mouse.
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return InvalidateRect(Handle(), nullptr, FALSE) != FALSE;
}

void BitmapLink::Place(HBITMAP linkPicture, const RECT& rect)
{
    picture = linkPicture;
    source = rect;
    SetWindowPos(Handle(), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Handle(), nullptr, FALSE);
}

void BitmapLink::Draw(HDC dc) const
{
    if (picture == nullptr)
        return;
    MemoryDC memory(dc);
    if (!memory)
        return;
    SetMapMode(memory.Get(), GetMapMode(dc));
    SelectedObject selected(memory.Get(), picture);
    POINT extent[2] = {{0, 0}, {source.right - source.left, source.bottom - source.top}};
    DPtoLP(dc, extent, 2);
    // The hovered look is the picture inverted, drawn from the picture
    // itself: inverting whatever the screen holds would turn back to
    // normal on a second paint while hovered, and would invert whatever a
    // window that covered the link left behind.
    DWORD rop = Hovered() ? NOTSRCCOPY : SRCCOPY;
    BitBlt(dc, 0, 0, extent[1].x - extent[0].x, extent[1].y - extent[0].y, memory.Get(), source.left, source.top,
           rop);
    if (!ShowsFocus())
        return;
    RECT cue = {0, 0, extent[1].x - extent[0].x, extent[1].y - extent[0].y};
    int inset = ScaleToDpi(FocusInset, WindowDpi(Handle()));
    InflateRect(&cue, -inset, -inset);
    DrawFocusRect(dc, &cue);
}

LRESULT BitmapLink::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND:
        // The paint covers the whole link.
        return TRUE;
    case WM_PAINT: {
        PaintDC dc(Handle());
        Draw(dc.Get());
        return 0;
    }
    default:
        return StaticLink::OnMessage(msg, wParam, lParam);
    }
}
