/*
 * Wraps the system's message box; the active window is asked for here only when no App exists,
 * otherwise OwnerWindow alone decides.
 */
#include "setup/MessageBox.h"

#include <windows.h>

#include "setup/resources/Resource.h"
#include "win/App.h"
#include "win/Text.h"

int ShowMessageBox(const Str& text, const Str& caption, unsigned style)
{
    Str shownCaption = caption.IsEmpty() ? LoadText(IDS_ERROR_CAPTION) : caption;
    App* app = App::Current();
    HWND owner = app != nullptr ? app->OwnerWindow() : GetActiveWindow();
    return MessageBoxA(owner, text.CStr(), shownCaption.CStr(), style);
}
