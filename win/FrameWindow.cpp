/*
 * Wraps a top-level or owned window of one shared window class in an object. Create passes the
 * object through CreateWindowExA; WindowProc stores it in the window's user data and from then on
 * sends messages to OnMessage, which calls the handlers or falls back on Default. At WM_NCDESTROY
 * the two are parted, and PostNcDestroy runs if Create had succeeded.
 */
#include "win/FrameWindow.h"

#include "win/App.h"

namespace {

const char FrameClassName[] = "KitFrameWindow";

}

FrameWindow::~FrameWindow()
{
    // Deleting the object of a live window: take the window with it, so
    // that no message reaches a dead object.
    if (hwnd != nullptr)
        DestroyWindow(hwnd);
}

const char* FrameWindow::RegisterFrameClass()
{
    // A class name can be registered only once per module, so later windows reuse the class the
    // first one registered.
    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(App::Instance(), FrameClassName, &existing))
        return FrameClassName;

    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = App::Instance();
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour index plus one may stand in for a brush; the one keeps index 0 from looking
    // like no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = FrameClassName;
    return RegisterClassExA(&wc) != 0 ? FrameClassName : nullptr;
}

bool FrameWindow::Create(const char* title, DWORD style, DWORD exStyle, HWND parent, int x, int y, int width,
                         int height)
{
    if (hwnd != nullptr)
        return false;
    const char* className = RegisterFrameClass();
    if (className == nullptr)
        return false;
    // WindowProc attaches the object at WM_NCCREATE, before any other
    // message, so that handlers run for the creation messages too.
    if (CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, nullptr, App::Instance(),
                        this) == nullptr)
        return false;
    // Set only after success. If creation fails after WM_NCCREATE, WM_NCDESTROY finds it false and
    // skips PostNcDestroy, so the caller still has its object when Create returns false.
    created = true;
    return true;
}

bool FrameWindow::Destroy()
{
    return hwnd != nullptr && DestroyWindow(hwnd);
}

void FrameWindow::ModifyStyle(DWORD remove, DWORD add)
{
    LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    // Removes first, then adds, so a bit in both ends up set: 5 with remove 4 and add 2 gives 3.
    SetWindowLongPtrA(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(remove)) | static_cast<LONG_PTR>(add));
}

void FrameWindow::ModifyStyleEx(DWORD remove, DWORD add)
{
    LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, (style & ~static_cast<LONG_PTR>(remove)) | static_cast<LONG_PTR>(add));
}

void FrameWindow::SetBigIcon(HICON icon)
{
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void FrameWindow::Show(int showCommand)
{
    ShowWindow(hwnd, showCommand);
}

void FrameWindow::InvalidateAll()
{
    InvalidateRect(hwnd, nullptr, TRUE);
}

SIZE FrameWindow::ClientSize() const
{
    // Stays zero without a window, giving a size of 0 by 0.
    RECT rc = {};
    if (hwnd != nullptr)
        GetClientRect(hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

void FrameWindow::OnPaint()
{
    // The default handling validates the update region. An override must do so too, as with
    // BeginPaint and EndPaint, or WM_PAINT keeps coming.
    Default(WM_PAINT, 0, 0);
}

void FrameWindow::OnClose()
{
    Destroy();
}

LRESULT FrameWindow::Default(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT FrameWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return Default(msg, wParam, lParam);
    }
}

void FrameWindow::Detach()
{
    // Later messages to this window then find no object and go to DefWindowProcA.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    hwnd = nullptr;
    App* app = App::Current();
    if (app != nullptr && app->MainWindow() == this)
        app->SetMainWindow(nullptr);
}

LRESULT CALLBACK FrameWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    FrameWindow* self;
    if (msg == WM_NCCREATE) {
        self = static_cast<FrameWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->hwnd = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<FrameWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) and after the object
    // let go of its window have no object to go to.
    if (self == nullptr)
        return DefWindowProcA(hwnd, msg, wParam, lParam);

    if (msg == WM_NCDESTROY) {
        // The system cleans up first, while the object is still attached.
        LRESULT result = DefWindowProcA(hwnd, msg, wParam, lParam);
        // Read before the reset, since the flag must already be false when PostNcDestroy runs.
        // Nothing touches self after that call, so the object may be deleted in it.
        bool wasCreated = self->created;
        self->created = false;
        self->Detach();
        if (wasCreated)
            self->PostNcDestroy();
        return result;
    }
    return self->OnMessage(msg, wParam, lParam);
}
