#include "win/Dpi.h"

namespace {

// DPI_AWARENESS_CONTEXT values, and the dialog settings of
// SetDialogDpiChangeBehavior, as the system defines them (older headers
// lack them).
const HANDLE PerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
const HANDLE PerMonitorAware = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3));
constexpr int DialogDisableAll = 1;

template <class Function>
Function User32Function(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : DesignDpi;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : DesignDpi;
}

// The dialog manager's base units of a font: the average width of the
// letters, rounded, and the cell's height.
SIZE BaseUnits(HFONT font)
{
    SIZE units = {0, 0};
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return units;
    HGDIOBJ previous = SelectObject(screen, font);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent;
    TEXTMETRICA metrics;
    if (GetTextExtentPoint32A(screen, letters, 52, &extent) && GetTextMetricsA(screen, &metrics))
        units = {(extent.cx / 26 + 1) / 2, metrics.tmHeight};
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return units;
}

// Whether a font of these base units has room in a layout made by dpi: its
// letters no wider on average than the DPI's, its cell no taller than the
// DPI's rounded up (sizes are rounded up, DialogLayout::ScaleRect).
bool FitsDpi(SIZE units, int dpi)
{
    return units.cx > 0 && units.cx * DesignDpi <= TemplateBaseUnits.cx * dpi &&
           units.cy * DesignDpi <= TemplateBaseUnits.cy * dpi + DesignDpi - 1;
}

// A copy of picture at size, drawn with the halftone stretch.
Bitmap Shrunk(HBITMAP picture, SIZE from, SIZE to)
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return Bitmap();
    Bitmap result(CreateCompatibleBitmap(screen, to.cx, to.cy));
    MemoryDC source(screen);
    MemoryDC target(screen);
    ReleaseDC(nullptr, screen);
    if (!result || !source || !target)
        return Bitmap();
    {
        SelectedObject in(source.Get(), picture);
        SelectedObject out(target.Get(), result.Get());
        SetStretchBltMode(target.Get(), HALFTONE);
        SetBrushOrgEx(target.Get(), 0, 0, nullptr);
        StretchBlt(target.Get(), 0, 0, to.cx, to.cy, source.Get(), 0, 0, from.cx, from.cy, SRCCOPY);
    }
    return result;
}

}  // namespace

LOGFONTA TemplateFont(int dpi)
{
    LOGFONTA font = {};
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, TemplateFontFace, LF_FACESIZE);
    // A bitmap font's cells come in steps: the first height whose cell
    // fits, from the DPI's own down to the one of 96 DPI.
    for (LONG height = TemplateFontHeight(dpi); height <= TemplateFontHeight(DesignDpi); ++height) {
        font.lfHeight = height;
        GdiObject<HFONT> made(CreateFontIndirectA(&font));
        if (!made || dpi <= DesignDpi || FitsDpi(BaseUnits(made.Get()), dpi))
            return font;
    }
    font.lfHeight = TemplateFontHeight(dpi);
    return font;
}

SIZE TextNeeds(const char* className, LONG style, const char* text, HFONT font, int width, int dpi)
{
    SIZE needs = {0, 0};
    if (text == nullptr || *text == '\0')
        return needs;
    bool isStatic = lstrcmpiA(className, "Static") == 0;
    bool isButton = lstrcmpiA(className, "Button") == 0;
    LONG staticType = style & SS_TYPEMASK;
    if (isStatic && staticType != SS_LEFT && staticType != SS_CENTER && staticType != SS_RIGHT)
        return needs;  // a picture, a frame, or a line cut at its end on purpose
    if (!isStatic && !isButton)
        return needs;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return needs;
    HGDIOBJ previous = SelectObject(screen, font);
    RECT r = {0, 0, width, 0};
    DrawTextA(screen, text, -1, &r, DT_CALCRECT | (isStatic ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    needs = {r.right, r.bottom};
    if (isStatic)
        return needs;
    switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:
        return {needs.cx + ScaleToDpi(16, dpi), 0};  // the line's start and a gap each side
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return {needs.cx + ScaleToDpi(13 + 4, dpi), needs.cy};  // the box and its gap
    default:
        return {needs.cx + ScaleToDpi(6, dpi), needs.cy};  // the push button's edges
    }
}

void BecomeDpiAware()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto setContext = User32Function<SetContext>("SetProcessDpiAwarenessContext");
    if (setContext != nullptr) {
        if (setContext(PerMonitorAwareV2) || GetLastError() == ERROR_ACCESS_DENIED)
            return;  // made aware here, or by the manifest already
        if (setContext(PerMonitorAware) || GetLastError() == ERROR_ACCESS_DENIED)
            return;
    }
    SetProcessDPIAware();
}

int WindowDpi(HWND window)
{
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpi = User32Function<GetDpi>("GetDpiForWindow");
    UINT dpi = getDpi != nullptr && window != nullptr ? getDpi(window) : 0;
    return dpi != 0 ? static_cast<int>(dpi) : ScreenDpi();
}

RECT FrameForClient(const RECT& client, DWORD style, DWORD exStyle, int dpi)
{
    using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = User32Function<Adjust>("AdjustWindowRectExForDpi");
    RECT frame = client;
    if (adjust == nullptr || !adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
        frame = client;
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return frame;
}

Bitmap LoadPictureForDpi(int id, int dpi)
{
    Bitmap picture = LoadBitmapResource(id, dpi);
    if (!picture || dpi == DesignDpi)
        return picture;
    SIZE design = BitmapSize(LoadBitmapResource(id).Get());
    SIZE want = {ScaleToDpi(design.cx, dpi), ScaleToDpi(design.cy, dpi)};
    SIZE have = BitmapSize(picture.Get());
    if (have.cx <= want.cx && have.cy <= want.cy)
        return picture;
    Bitmap smaller = Shrunk(picture.Get(), have, want);
    return smaller ? std::move(smaller) : std::move(picture);
}

HWND PictureControl(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[16] = "";
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Static") == 0 && (GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            return child;
    }
    return nullptr;
}

void ShownPicture::Show(HWND control, int id, int dpi)
{
    Bitmap next = LoadPictureForDpi(id, dpi);
    if (control == nullptr || !next)
        return;
    auto previous = reinterpret_cast<HBITMAP>(
        SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(next.Get())));
    // The control's own picture, loaded from its template, is ours to
    // delete once replaced; the one shown last goes with its owner.
    if (previous != nullptr && previous != picture.Get())
        DeleteObject(previous);
    picture = std::move(next);
}

void KeepDialogScalingToProgram(HWND dialog)
{
    using SetBehavior = BOOL(WINAPI*)(HWND, int, int);
    static const auto setBehavior = User32Function<SetBehavior>("SetDialogDpiChangeBehavior");
    if (setBehavior != nullptr)
        setBehavior(dialog, DialogDisableAll, DialogDisableAll);
}

void DialogLayout::Capture(HWND window)
{
    dialog = window;
    capturedDpi = WindowDpi(dialog);
    GetClientRect(dialog, &client);
    RECT units = {0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    base = {units.right, units.bottom};
    designBase = base;
    CaptureControls();
    managerFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    fontDpi = capturedDpi;
    if (managerFont == nullptr || GetObjectA(managerFont, sizeof designFont, &designFont) == 0) {
        designFont.lfHeight = 0;
        return;
    }
    capturedHeight = designFont.lfHeight;
    isTemplateFont = lstrcmpiA(designFont.lfFaceName, TemplateFontFace) == 0 &&
                     designFont.lfHeight == TemplateFontHeight(capturedDpi);
    if (capturedDpi == DesignDpi)
        return;
    // The font's cell at 96 DPI cannot be measured at another DPI: the font
    // mapper picks a bitmap font's cells for the display's DPI. The
    // templates' font is known; a dialog in another font keeps the dialog
    // manager's layout, scaled from the DPI it was made at.
    designBase = isTemplateFont ? TemplateBaseUnits : SIZE{0, 0};
    designFont.lfHeight = MulDiv(designFont.lfHeight, DesignDpi, capturedDpi);
    // The dialog manager's font goes where its cell is larger than the DPI
    // has room for.
    if (FontHeight(capturedDpi) != capturedHeight)
        fontDpi = 0;
}

void DialogLayout::FitTexts(int dpi) const
{
    if (dpi == DesignDpi)
        return;  // the templates' own layout
    for (const Control& c : controls) {
        char name[16] = "";
        char text[256] = "";
        GetClassNameA(c.window, name, sizeof name);
        GetWindowTextA(c.window, text, sizeof text);
        auto style = static_cast<LONG>(GetWindowLongPtrA(c.window, GWL_STYLE));
        auto shown = reinterpret_cast<HFONT>(SendMessageA(c.window, WM_GETFONT, 0, 0));
        RECT r;
        GetWindowRect(c.window, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        // A static text wraps: measured on one line, as wide as it may be.
        SIZE needs = TextNeeds(name, style, text, shown, 0x7FFF, dpi);
        LONG width = r.right - r.left;
        if (needs.cx <= width || needs.cy * 2 <= r.bottom - r.top)
            continue;  // it has the room, or it holds lines enough to wrap in
        LONG grow = needs.cx - width;
        bool toLeft = lstrcmpiA(name, "Static") == 0 && (style & SS_TYPEMASK) == SS_RIGHT;
        SetWindowPos(c.window, nullptr, toLeft ? r.left - grow : r.left, r.top, needs.cx, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LONG DialogLayout::FontHeight(int dpi) const
{
    if (isTemplateFont)
        return TemplateFont(dpi).lfHeight;
    return dpi == capturedDpi ? capturedHeight : MulDiv(designFont.lfHeight, dpi, DesignDpi);
}

void DialogLayout::CaptureControls()
{
    controls.clear();
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        controls.push_back({child, r});
    }
}

LONG DialogLayout::Scale(LONG value, bool vertical, int dpi, bool up) const
{
    // value was laid out in base units; at dpi the units are the design
    // font's at 96 DPI, times dpi / 96.
    LONG have = vertical ? base.cy : base.cx;
    LONG want = vertical ? designBase.cy : designBase.cx;
    LONGLONG numerator = want > 0 && have > 0 ? LONGLONG(want) * dpi : dpi;
    LONGLONG denominator = want > 0 && have > 0 ? LONGLONG(have) * DesignDpi : capturedDpi;
    if (up)
        return static_cast<LONG>((value * numerator + denominator - 1) / denominator);
    return static_cast<LONG>(MulDiv(value, static_cast<int>(numerator), static_cast<int>(denominator)));
}

RECT DialogLayout::ScaleRect(const RECT& r, int dpi) const
{
    // Edges rounded to the nearest pixel, sizes up to the next: a line of
    // text keeps at least its cell's height where the cell is a fraction of
    // a pixel taller than the DPI's (144 DPI: 8 units are 19.5 pixels).
    LONG left = Scale(r.left, false, dpi, false);
    LONG top = Scale(r.top, true, dpi, false);
    return {left, top, left + Scale(r.right - r.left, false, dpi, true),
            top + Scale(r.bottom - r.top, true, dpi, true)};
}

void DialogLayout::SetFont(int dpi)
{
    if (designFont.lfHeight == 0 || dpi == fontDpi)
        return;
    // The dialog manager's own font where it is the one for the DPI.
    HFONT shown = managerFont;
    font.Reset();
    LONG height = FontHeight(dpi);
    if (height != capturedHeight) {
        LOGFONTA at = designFont;
        at.lfHeight = height;
        font.Reset(CreateFontIndirectA(&at));
        if (!font)
            return;
        shown = font.Get();
    }
    fontDpi = dpi;
    auto wParam = reinterpret_cast<WPARAM>(shown);
    for (const Control& c : controls)
        SendMessageA(c.window, WM_SETFONT, wParam, FALSE);
}

void DialogLayout::Apply(int dpi, const RECT* frame)
{
    if (dialog == nullptr)
        return;
    // The template's layout stays as the dialog manager made it at 96 DPI.
    if (dpi == DesignDpi && capturedDpi == DesignDpi && frame == nullptr)
        return;
    SetFont(dpi);
    for (const Control& c : controls) {
        RECT r = ScaleRect(c.rect, dpi);
        SetWindowPos(c.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FitTexts(dpi);
    RECT inner = ScaleRect(client, dpi);
    auto style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE));
    RECT outer = FrameForClient(inner, style, exStyle, dpi);
    RECT now;
    GetWindowRect(dialog, &now);
    POINT place = {now.left, now.top};
    if ((style & WS_CHILD) != 0)
        MapWindowPoints(nullptr, GetParent(dialog), &place, 1);
    if (frame != nullptr)
        place = {frame->left, frame->top};
    SetWindowPos(dialog, nullptr, place.x, place.y, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame's parts are not those the system computed for the
    // DPI (a system that draws them at its own DPI), the client area still
    // gets its size.
    RECT got;
    GetClientRect(dialog, &got);
    int dx = (inner.right - inner.left) - got.right;
    int dy = (inner.bottom - inner.top) - got.bottom;
    if (dx != 0 || dy != 0)
        SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(dialog, nullptr, TRUE);
}
