#pragma once

#include <windows.h>

#include <memory>

#include "autorun/BitmapLink.h"
#include "win/Accessible.h"
#include "win/Dialog.h"
#include "win/Gdi.h"

// The launcher's one window: the product's picture, borderless, centred on
// the screen, with the INSTALL and QUIT links laid on its two plates.
// INSTALL starts Setup.exe from the launcher's own directory and ends the
// launcher when that worked (when the user declines the elevation prompt it
// stays open, with no message); QUIT, Escape and the close command end it.
// The keyboard reaches both links with Tab and the arrow keys (INSTALL
// first), and Enter or Space presses the one with the focus.
class AutorunDialog : public Dialog {
public:
    AutorunDialog();
    ~AutorunDialog() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    void OnDpiChanged(int dpi) override;

private:
    // Sizes the window to the picture; centres it on the screen with centre.
    void FitToPicture(bool centre);
    // A plate of the 96-DPI picture, on the picture shown.
    RECT OnPicture(const RECT& area) const;
    void OrderLinksForKeyboard();
    void LaunchSetup();
    // Ends the program: the quit message ends the application's loop once
    // the dialog is gone.
    void Quit();

    HICON icon;
    ShownPicture picture;
    // The picture control, named for a screen reader by what it shows.
    AccessibleControl pictureControl;
    SIZE designSize = {};
    std::unique_ptr<BitmapLink> installLink;
    std::unique_ptr<BitmapLink> quitLink;
};
