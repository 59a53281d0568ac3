#pragma once

#include <windows.h>

#include "autorun/StaticLink.h"

// A link that shows the part of a picture lying beneath it, and that part
// inverted while the mouse is over it; a focus rectangle inside it while it
// has the keyboard focus and the window shows focus cues. The picture is
// the parent's, drawn at the parent's client origin; the link does not own
// it.
class BitmapLink : public StaticLink {
public:
    BitmapLink() = default;

    // Creates the link as a visible child of parent at rect (in the
    // parent's client pixels, which are also the picture's), named by the
    // text of number nameId, with the tooltip text of number tipId, on top
    // of its siblings. False when the window cannot be created.
    bool Create(HWND parent, int id, HBITMAP picture, unsigned nameId, unsigned tipId, const RECT& rect);

    // Moves the link to rect on picture: the parent shows another picture
    // (drawn for another DPI).
    void Place(HBITMAP picture, const RECT& rect);

    // Draws the link's part of the picture at dc's origin, and the focus
    // rectangle when it shows the focus.
    void Draw(HDC dc) const;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    RECT source = {};
    HBITMAP picture = nullptr;
};
