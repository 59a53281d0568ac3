/*
 * Allocates a bitmap with directly addressable pixel memory, fills it with one colour, then reads
 * and writes single pixels through offsets built from the row stride.
 */
#pragma once

#include <windows.h>

#include "win/Gdi.h"

// A top-down 24-bit DIB section and direct access to its pixels.
struct Dib {
    Bitmap bitmap;
    unsigned char* bits = nullptr;
    int width = 0;
    // Bytes per row, padded to a multiple of four as DIBs require: width 5 needs 15, giving 16.
    int stride = 0;

    Dib(int w, int h, COLORREF fill) : width(w), stride((w * 3 + 3) & ~3)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // Negative height stores row 0 first, which the y * stride offsets rely on.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* p = nullptr;
        bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0));
        bits = static_cast<unsigned char*>(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    void Set(int x, int y, COLORREF c)
    {
        unsigned char* p = bits + y * stride + x * 3;
        // 24-bit DIB pixels are stored blue first, the reverse of COLORREF.
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
    }
    COLORREF At(int x, int y) const
    {
        const unsigned char* p = bits + y * stride + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
};
