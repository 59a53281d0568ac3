#pragma once

#include <windows.h>

// Base of a child control that we create from one of the system's classes
// ("Static", "Button", ...) and whose behaviour we extend, in the role the
// framework's subclassed control classes play. Create makes the window and
// subclasses it at once; one window procedure, here, finds the object stored
// in the window and routes messages to the virtual OnMessage. What a derived
// class leaves alone goes to the class's own procedure through Default.
//
// The object owns its window: deleting the object destroys it. The window
// may also go first (with its parent); the object then simply has none.
class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Creates the control as a child of parent at rect (in the parent's
    // client coordinates) with the given id, then calls OnCreate. False,
    // with no window, when the system refuses or a window exists already.
    bool Create(const char* className, const char* text, DWORD style, DWORD exStyle, const RECT& rect, HWND parent,
                int id);
    // Takes over a control that exists already (one of a dialog template),
    // as Create does for a new one, without calling OnCreate. False when
    // window is null or this object has a window already.
    bool Attach(HWND window);

    HWND Handle() const { return hwnd; }
    HWND Parent() const { return GetParent(hwnd); }
    int Id() const { return GetDlgCtrlID(hwnd); }
    void Invalidate() const { InvalidateRect(hwnd, nullptr, FALSE); }

protected:
    // Called once the window exists and its messages come here; the
    // creation messages themselves went to the class's procedure.
    virtual void OnCreate() {}
    // Every message of the window. The default passes it to Default.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The class's own handling of a message.
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Detach();

    HWND hwnd = nullptr;
    WNDPROC classProc = nullptr;
};
