#pragma once

#include <windows.h>

#include <exception>

#include "core/Str.h"
#include "win/Dpi.h"

// Base of every dialog, in the role the framework's dialog class plays. One
// dialog procedure, here, stores the object in the window at WM_INITDIALOG
// and routes messages to the virtual OnXxx handlers; nothing else in the
// programs writes a dialog procedure.
//
// A dialog is shown in one of three ways, which differ only in how it ends:
// - DoModal: the system's modal loop; EndDialog(code) ends it and DoModal
//   returns the code.
// - CreateModeless: the window is created and returned to the caller's loop
//   (a progress dialog pumped by its owner, or a child panel).
// - RunModalLoop on a window already created modeless: the owner is disabled
//   and a loop of our own runs until EndDialog(code), whose code it returns.
//
// An exception must not unwind through the system's callback: the dialog
// procedure catches whatever a handler throws, ends the dialog it belongs to
// (a child panel ends the dialog that holds it) with -1, and the exception
// is thrown again on our side of the system, when DoModal, CreateModeless or
// RunModalLoop returns, or at RethrowPending in a loop of the caller's.
// Places window in the middle of over (its owner, say); nothing when over
// is null, hidden or minimised. False then.
bool CenterWindowOn(HWND window, HWND over);

class Dialog {
public:
    Dialog(int templateId, HWND parent);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    INT_PTR DoModal();
    bool CreateModeless();
    INT_PTR RunModalLoop();
    // Ends whichever modal loop runs; for a plain modeless dialog it only
    // records the code.
    void EndDialog(int code);
    // Destroys a modeless window; a modal one is ended by EndDialog.
    void DestroyWindow();

    // Throws the exception a dialog procedure caught, if one is waiting;
    // for message loops of the caller's that dispatch to dialogs.
    static void RethrowPending();

    HWND Handle() const { return hwnd; }
    int TemplateId() const { return templateId; }
    // The DPI the dialog is laid out at: its monitor's.
    int Dpi() const { return dpi; }
    // Lays the template's controls out again at dpi, by the DPI (see
    // DialogLayout), and then lets the dialog place what it placed itself
    // (OnDpiChanged). A top-level dialog does it on WM_DPICHANGED; a child
    // panel when the dialog holding it does. frame: the window's new place.
    void ApplyDpi(int newDpi, const RECT* frame = nullptr);

    // Control helpers, by control id.
    HWND Item(int id) const { return GetDlgItem(hwnd, id); }
    void EnableItem(int id, bool on) const;
    bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool on) const;
    void SetItemText(int id, const char* text) const;
    Str ItemText(int id) const;
    void CheckItem(int id, bool on) const;
    bool IsItemChecked(int id) const;
    // Moves the focus to a control once the pending messages are handled,
    // through the dialog manager, so the default button follows it.
    void PostFocus(int id) const;
    void SetTitle(const char* text) const { SetWindowTextA(hwnd, text); }
    void CenterOnScreen() const;
    // Centres the window on its owner, or on the screen without one.
    void CenterOnOwner() const;

protected:
    // Handlers. OnInitDialog returns true to let the system set the focus.
    virtual bool OnInitDialog() { return true; }
    // The OK command (also the Enter key on a dialog without a default
    // button that takes it); the default ends with IDOK.
    virtual void OnOK() { EndDialog(IDOK); }
    // The Cancel command, the Escape key and the close box; the default ends
    // with IDCANCEL.
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // A control's command; true when handled. The default handles nothing.
    virtual bool OnCommand(int id, int notifyCode, HWND control);
    // Any other message; true with result set when handled. The result goes
    // back as the message's own result for the messages that a dialog
    // procedure answers directly (WM_CTLCOLOR*, WM_COMPAREITEM,
    // WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON, ...), through
    // DWLP_MSGRESULT for every other.
    virtual bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    // After the template's controls were laid out at dpi: at creation
    // before OnInitDialog, and whenever the dialog moves to a monitor of
    // another DPI. Pictures, hand-placed controls and child panels follow
    // here. The default does nothing.
    virtual void OnDpiChanged(int) {}

    HWND Parent() const { return parent; }

private:
    enum class Mode { None, Modal, Modeless, OwnLoop };

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Keeps the exception for RethrowPending and ends the dialog that holds
    // hwnd.
    static void Abandon(HWND hwnd, std::exception_ptr caught);
    INT_PTR Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR InitDialog();
    void RouteCommand(WPARAM wParam, LPARAM lParam);

    int templateId;
    HWND parent;
    HWND hwnd = nullptr;
    int dpi = DesignDpi;
    DialogLayout layout;
    Mode mode = Mode::None;
    bool loopEnded = false;
    INT_PTR endCode = 0;
};
