/*
 * Chooses the embedded drawing that suits a DPI, loads it from the running program's resources and
 * draws bitmaps through a temporary memory DC. Loading goes through ScaledResourceId first, so a
 * missing picture shows up as an empty Bitmap, and DrawBitmap takes its extent from BitmapSize.
 */
#include "win/Gdi.h"

#include "win/App.h"

namespace {

constexpr int BaseDpi = 96;
constexpr int ScaleCount = static_cast<int>(sizeof PictureScales / sizeof PictureScales[0]);

bool Embedded(int id, LPCSTR type)
{
    return FindResourceA(App::Instance(), MAKEINTRESOURCEA(id), type) != nullptr;
}

}

int ScaledResourceId(int id, LPCSTR type, int dpi)
{
    if (dpi <= 0)
        dpi = BaseDpi;
    // Compared in whole numbers: scale / 100 >= dpi / 96.
    for (int k = 0; k < ScaleCount; ++k) {
        int scaled = PICTURE_SCALE_ID(id, k);
        // At 120 dpi the 125 % drawing just fits (125 * 96 = 12000 = 120 * 100); 121 needs 12100
        // and moves on. The long long factor keeps a huge dpi from overflowing.
        if (PictureScales[k] * BaseDpi >= dpi * 100LL && Embedded(scaled, type))
            return scaled;
    }
    // Reached only when no embedded scale is large enough, so counting down finds the largest.
    for (int k = ScaleCount - 1; k >= 0; --k) {
        int scaled = PICTURE_SCALE_ID(id, k);
        if (Embedded(scaled, type))
            return scaled;
    }
    return id;
}

Bitmap LoadBitmapResource(int id)
{
    return LoadBitmapResource(id, BaseDpi);
}

Bitmap LoadBitmapResource(int id, int dpi)
{
    int scaled = ScaledResourceId(id, RT_BITMAP, dpi);
    return Bitmap(LoadBitmapA(App::Instance(), MAKEINTRESOURCEA(scaled)));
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
    // Declared after memory, so the bitmap is deselected before the DC is deleted.
    SelectedObject selected(memory.Get(), bitmap);
    return BitBlt(dc, x, y, size.cx, size.cy, memory.Get(), 0, 0, rop) != FALSE;
}
