#pragma once

#include <windows.h>

// Move-only owners of GDI handles. Each releases its handle in its
// destructor, so no path through a paint handler leaks one.

// A pen, brush, bitmap, font or region: deleted with DeleteObject. The
// owner must not be selected into a DC when it goes (see SelectedObject).
template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& other) noexcept : handle(other.Release()) {}
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other) {
            Reset();
            handle = other.Release();
        }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    Handle Get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    Handle Release()
    {
        Handle h = handle;
        handle = nullptr;
        return h;
    }
    void Reset(Handle other = nullptr)
    {
        if (handle != nullptr)
            DeleteObject(handle);
        handle = other;
    }

private:
    Handle handle = nullptr;
};

using Brush = GdiObject<HBRUSH>;
using Bitmap = GdiObject<HBITMAP>;

// A memory DC compatible with another DC, deleted with DeleteDC.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatibleWith) : dc(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC()
    {
        if (dc != nullptr)
            DeleteDC(dc);
    }
    MemoryDC(MemoryDC&& other) noexcept : dc(other.dc) { other.dc = nullptr; }
    MemoryDC& operator=(MemoryDC&&) = delete;
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    HDC Get() const { return dc; }
    explicit operator bool() const { return dc != nullptr; }

private:
    HDC dc;
};

// The DC of one WM_PAINT, between BeginPaint and EndPaint.
class PaintDC {
public:
    explicit PaintDC(HWND hwnd) : hwnd(hwnd), dc(BeginPaint(hwnd, &ps)) {}
    ~PaintDC() { EndPaint(hwnd, &ps); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;

    HDC Get() const { return dc; }

private:
    HWND hwnd;
    PAINTSTRUCT ps = {};
    HDC dc;
};

// The client-area DC of a window, between GetDC and ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : hwnd(hwnd), dc(GetDC(hwnd)) {}
    ~WindowDC()
    {
        if (dc != nullptr)
            ReleaseDC(hwnd, dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return dc; }
    explicit operator bool() const { return dc != nullptr; }

private:
    HWND hwnd;
    HDC dc;
};

// Selects an object into a DC and puts the previous one back when it goes.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc(dc), previous(SelectObject(dc, object)) {}
    ~SelectedObject()
    {
        if (previous != nullptr && previous != HGDI_ERROR)
            SelectObject(dc, previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc;
    HGDIOBJ previous;
};

#include "win/PictureScale.h"

// The scales a picture is drawn at, in percent of 96 dpi; the picture at
// index k has the resource id PICTURE_SCALE_ID(id, k). Each is its 96-dpi
// size times the scale, rounded half up (as MulDiv rounds).
constexpr int PictureScales[] = {100, 125, 150, 175, 200};

// The resource id of picture id (of the given resource type) drawn for
// dpi: the nearest scale at or above dpi / 96 among those embedded, else the
// largest embedded. A picture drawn larger is scaled down, never a smaller
// one blurred up. id itself when the program embeds none of its scales (a
// load of it then fails as for any missing resource); a dpi of zero or less
// counts as 96.
int ScaledResourceId(int id, LPCSTR type, int dpi);

// Loads a bitmap resource of the running program; empty when it has none.
// The one-argument form loads the picture drawn for 96 dpi.
Bitmap LoadBitmapResource(int id);
// The bitmap drawn for dpi (as ScaledResourceId with RT_BITMAP).
Bitmap LoadBitmapResource(int id, int dpi);

// Width and height of a bitmap; zero for none.
SIZE BitmapSize(HBITMAP bitmap);

// Draws the whole bitmap with its top-left corner at (x, y) through a memory
// DC compatible with dc and in dc's mapping mode, combining it with what is
// there by the raster operation rop (SRCCOPY, SRCPAINT, ...). False when
// there is no bitmap or the system refuses.
bool DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, DWORD rop);
