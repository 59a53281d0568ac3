/*
 * Ties an object to a child window by subclassing it. Attach stores the object in a window
 * property and swaps in WindowProc, which looks the object up and passes messages to OnMessage;
 * Default hands them on to the class's own procedure. WM_NCDESTROY undoes the tie.
 */
#include "win/Control.h"

#include "win/App.h"

namespace {

const char* const objectProperty = "KitControlObject";

}  // namespace

Control::~Control()
{
    // The window must not call back into an object that is gone.
    if (hwnd != nullptr)
        DestroyWindow(hwnd);
}

bool Control::Create(const char* className, const char* text, DWORD style, DWORD exStyle, const RECT& rect,
                     HWND parent, int id)
{
    if (hwnd != nullptr)
        return false;
    HWND created = CreateWindowExA(exStyle, className, text, style | WS_CHILD, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), App::Instance(), nullptr);
    if (!Attach(created))
        return false;
    // Messages sent inside CreateWindowExA, WM_CREATE among them, went to the class's procedure
    // alone; OnCreate runs once hwnd and classProc are set.
    OnCreate();
    return true;
}

bool Control::Attach(HWND window)
{
    if (window == nullptr || hwnd != nullptr)
        return false;
    hwnd = window;
    // Set before the swap: without the property WindowProc falls back to DefWindowProcA and
    // bypasses the class's procedure.
    SetPropA(hwnd, objectProperty, this);
    classProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::WindowProc)));
    return true;
}

LRESULT Control::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Default(msg, wParam, lParam);
}

LRESULT Control::Default(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(classProc, hwnd, msg, wParam, lParam);
}

void Control::Detach()
{
    // Put the class's procedure back, so that the last messages of the
    // window find no trace of the object.
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProc));
    RemovePropA(hwnd, objectProperty);
    hwnd = nullptr;
}

LRESULT CALLBACK Control::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<Control*>(GetPropA(hwnd, objectProperty));
    if (self == nullptr)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // Detach clears hwnd, which Default needs, so this last message goes straight to the
        // class's procedure and OnMessage does not see it.
        WNDPROC classProc = self->classProc;
        self->Detach();
        return CallWindowProcA(classProc, hwnd, msg, wParam, lParam);
    }
    return self->OnMessage(msg, wParam, lParam);
}
