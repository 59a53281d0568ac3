#pragma once

#include <windows.h>

#include "win/FrameWindow.h"
#include "win/Gdi.h"

// The screen-filling window behind everything Setup shows: a caption-less,
// maximised frame with a vertical blue gradient and the banner and the tall
// picture in its top-left corner. It is the application's main window and
// the owner of every page and message box. It reacts to no input.
//
// Created with new; it deletes itself when its window is destroyed.
class BackgroundWindow : public FrameWindow {
public:
    // Creates and shows the window; install selects the title and icon of
    // the install role, otherwise those of the uninstall role.
    explicit BackgroundWindow(bool install);

private:
    ~BackgroundWindow() override = default;

    void OnPaint() override;
    void PostNcDestroy() override { delete this; }
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The two pictures drawn for dpi.
    void LoadPictures(int dpi);

    Bitmap sidePicture;
    Bitmap banner;
};

// Row y of a client area height rows high takes blue 255 - BackgroundShade(y,
// height): pure blue at the top, darker row by row.
int BackgroundShade(int y, int height);

// Paints the gradient over width x height of dc, then ORs the banner in at
// the top-left corner and the tall picture right below it (black picture
// pixels leave the gradient showing). Either picture may be null.
void PaintBackground(HDC dc, int width, int height, HBITMAP banner, HBITMAP sidePicture);
