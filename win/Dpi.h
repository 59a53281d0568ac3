#pragma once

#include <windows.h>

#include <vector>

#include "win/Gdi.h"

// The programs are per-monitor DPI aware: every window, font and picture is
// laid out at the scale of the monitor the window is on, and again when it
// moves to a monitor of another scale (WM_DPICHANGED). The system's DPI
// functions are looked up at run time, so that the programs still start on
// systems that lack them (they are then at the system's DPI throughout).

// The DPI that sizes are designed at: 100 %.
constexpr int DesignDpi = 96;

// Makes the process per-monitor aware (v2), per-monitor aware where v2 is
// missing, else system aware, unless the manifest already did. Before the
// first window.
void BecomeDpiAware();

// The DPI of the monitor window is on (the system's before it has one).
int WindowDpi(HWND window);

// A length designed at 96 DPI, at dpi.
inline int ScaleToDpi(int length, int dpi)
{
    return MulDiv(length, dpi, DesignDpi);
}

// Window rectangle (the frame around client) for a window of that style at
// dpi: the non-client parts at that DPI where the system can tell.
RECT FrameForClient(const RECT& client, DWORD style, DWORD exStyle, int dpi);

// Picture id (a bitmap resource) for dpi: the embedded drawing of the
// nearest scale at or above the DPI (LoadBitmapResource), made smaller to
// exactly its 96-DPI size times dpi / 96 when it is larger than that; a
// picture is never blown up. Empty when the program has no such picture.
Bitmap LoadPictureForDpi(int id, int dpi);

// The first picture control (a static with SS_BITMAP) among dialog's own
// controls; null when it has none.
HWND PictureControl(HWND dialog);

// The picture a picture control (a static with SS_BITMAP) shows, owned
// here: the control takes the picture's size from its top-left corner.
class ShownPicture {
public:
    // Shows picture id at dpi in control; the picture the control showed
    // before goes (the one it loaded from its template, or the last shown).
    void Show(HWND control, int id, int dpi);
    HBITMAP Get() const { return picture.Get(); }

private:
    Bitmap picture;
};

// Makes Windows leave a dialog's layout and fonts to the program when the
// dialog moves to a monitor of another DPI: the program lays it out by the
// DPI (DialogLayout). Nothing where the system lacks the setting.
void KeepDialogScalingToProgram(HWND dialog);

// The programs' templates' font, "MS Sans Serif" 8, and its dialog base
// units at 96 DPI on Windows (and under Wine with Windows' fonts).
constexpr char TemplateFontFace[] = "MS Sans Serif";
constexpr int TemplateFontPoints = 8;
constexpr SIZE TemplateBaseUnits = {6, 13};
// The templates' font's height at dpi, as the dialog manager asks for it.
inline LONG TemplateFontHeight(int dpi)
{
    return -MulDiv(TemplateFontPoints, dpi, 72);
}

// The templates' font for a layout at dpi: "MS Sans Serif" 8 at dpi, or,
// where that font's cell is larger than the DPI has room for (a bitmap
// font's cells come in steps), the largest height below whose cell fits.
LOGFONTA TemplateFont(int dpi);

// The room a control's text needs in font, drawn as the control draws it:
// a static text wrapped to width (a one-line static that cuts its text on
// purpose needs none), a button's text with its edges, a check box's or
// radio button's with its box, a group box's title with its frame's line.
// {0, 0} for a control that shows no text of its own.
SIZE TextNeeds(const char* className, LONG style, const char* text, HFONT font, int width, int dpi);

// The layout of a dialog's controls as its template made it, kept so that
// the dialog can be laid out again at any DPI: positions and sizes in
// dialog units of the template's font at 96 DPI, times dpi / 96.
//
// The template's font may be a bitmap font, whose cells come in steps
// ("MS Sans Serif" has cells of 6 x 13, 8 x 16 and 9 x 20 base units, where
// 120 DPI asks for 7.5 x 16.25): the dialog manager's layout then follows
// the cell, not the DPI. Laid out by the DPI, every window keeps its
// proportions at every scale. Where the font's cell is larger than the DPI
// has room for, a smaller height of it is taken (TemplateFont), and a
// one-line text whose font still needs more room than it has is widened
// into the room beside it. At 96 DPI it is the template's layout exactly.
class DialogLayout {
public:
    DialogLayout() = default;
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;

    // Records the controls of dialog as the dialog manager placed them,
    // before the program adds or moves any.
    void Capture(HWND dialog);
    // Places the recorded controls and sizes the dialog for dpi, in the
    // template's font at dpi. The window's top-left corner stays where it
    // is, unless frame names its new place (WM_DPICHANGED's suggestion).
    void Apply(int dpi, const RECT* frame = nullptr);

private:
    struct Control {
        HWND window;
        RECT rect;
    };
    LONG Scale(LONG value, bool vertical, int dpi, bool up) const;
    RECT ScaleRect(const RECT& rect, int dpi) const;
    void SetFont(int dpi);
    // Widens each one-line text whose font at dpi needs more room than the
    // DPI's layout gives it, into the room beside it.
    void FitTexts(int dpi) const;
    // The height of the dialog's font at dpi.
    LONG FontHeight(int dpi) const;
    void CaptureControls();

    HWND dialog = nullptr;
    std::vector<Control> controls;
    RECT client = {};
    int capturedDpi = DesignDpi;
    // The dialog manager's base units at the capture, and those of the same
    // font at 96 DPI.
    SIZE base = {};
    SIZE designBase = {};
    LOGFONTA designFont = {};
    // The dialog manager's font and its height, and the one made for
    // another DPI.
    HFONT managerFont = nullptr;
    LONG capturedHeight = 0;
    bool isTemplateFont = false;
    GdiObject<HFONT> font;
    int fontDpi = DesignDpi;
};
