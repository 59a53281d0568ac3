#pragma once

#include <windows.h>

// Base of the program's top-level windows, in the role the framework's frame
// window plays. One window procedure, here, stores the object in the window
// at WM_NCCREATE and routes the messages the program handles to the virtual
// OnXxx functions; everything else goes to DefWindowProcA.
//
// A frame is created on the heap or the stack by its owner; a class that
// wants the framework's "a frame deletes itself" behaviour does so in
// PostNcDestroy, the last call a window makes on its object.
class FrameWindow {
public:
    FrameWindow() = default;
    virtual ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // Creates the window in the frame class of this library (arrow cursor,
    // redrawn whole on resizing). False when the system refuses.
    bool Create(const char* title, DWORD style, DWORD exStyle, HWND parent = nullptr, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int width = CW_USEDEFAULT, int height = CW_USEDEFAULT);
    // Destroys the window; the object stays until PostNcDestroy decides.
    bool Destroy();

    HWND Handle() const { return hwnd; }

    void ModifyStyle(DWORD remove, DWORD add);
    void ModifyStyleEx(DWORD remove, DWORD add);
    void SetBigIcon(HICON icon);
    void Show(int showCommand);
    void InvalidateAll();
    // The client area's size; zero when there is no window.
    SIZE ClientSize() const;

protected:
    // Handlers. The defaults do what DefWindowProcA does, except OnClose,
    // which destroys the window as a frame does.
    virtual void OnPaint();
    virtual void OnClose();
    virtual void OnDestroy() {}
    // Called after a created window is gone; the object may delete itself
    // here. A window that fails during creation does not call it, so that
    // Create can report the failure to an object that still exists.
    virtual void PostNcDestroy() {}

    // Any message; the default routes the ones above.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static const char* RegisterFrameClass();
    void Detach();

    HWND hwnd = nullptr;
    bool created = false;
};
