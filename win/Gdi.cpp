/*
 * Loads, measures and draws bitmaps; drawing measures first, then copies from a temporary memory
 * DC.
 */
#include "win/Gdi.h"

#include "win/App.h"

Bitmap LoadBitmapResource(int id)
{
    return Bitmap(LoadBitmapA(App::Instance(), MAKEINTRESOURCEA(id)));
}

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info = {};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

bool DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, DWORD rop)
{
    SIZE size = BitmapSize(bitmap);
    if (size.cx == 0)
        return false;
    MemoryDC memory(dc);
    if (!memory)
        return false;
    SetMapMode(memory.Get(), GetMapMode(dc));
    // Declared after the memory DC, so it is destroyed first and the bitmap is deselected before
    // DeleteDC.
    SelectedObject selected(memory.Get(), bitmap);
    return BitBlt(dc, x, y, size.cx, size.cy, memory.Get(), 0, 0, rop) != FALSE;
}
