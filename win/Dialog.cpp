/*
 * Runs dialogs made from templates: modal through the system's DialogBoxParamA, modeless, or
 * modeless with a modal loop of its own. The creating call passes the object in lParam; DialogProc
 * stores it as a window property at WM_INITDIALOG and from then on sends messages through Dispatch
 * to the virtual handlers. The mode decides what EndDialog does. An exception from a handler is
 * caught in DialogProc, kept in pending while the dialog is told to end, and thrown again once the
 * system's code has returned.
 */
#include "win/Dialog.h"

#include "win/App.h"

namespace {

const char* const objectProperty = "KitDialogObject";

// The exception a dialog procedure caught and nobody has thrown again yet;
// the first one wins (what follows it is usually its consequence). Dialogs
// live on the one user-interface thread.
std::exception_ptr pending;

// Messages whose result the dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT msg)
{
    switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

}  // namespace

Dialog::Dialog(int templateId, HWND parent) : templateId(templateId), parent(parent) {}

// In Modal mode the window is DialogBoxParamA's to destroy. Otherwise WM_NCDESTROY arrives during
// the call and clears hwnd; messages sent meanwhile no longer reach a derived class's overrides,
// since that part of the object is gone.
Dialog::~Dialog()
{
    // A window outliving its object would call back into freed memory.
    if (hwnd != nullptr && mode != Mode::Modal)
        DestroyWindow();
}

void Dialog::RethrowPending()
{
    if (!pending)
        return;
    // Cleared before the throw, or the next dialog to return would throw the same exception again.
    std::exception_ptr caught = pending;
    pending = nullptr;
    std::rethrow_exception(caught);
}

INT_PTR Dialog::DoModal()
{
    // Set before the window exists: OnInitDialog may already call EndDialog, which goes by the
    // mode.
    mode = Mode::Modal;
    INT_PTR code = DialogBoxParamA(App::Instance(), MAKEINTRESOURCEA(templateId), parent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
    mode = Mode::None;
    RethrowPending();
    return code;
}

bool Dialog::CreateModeless()
{
    mode = Mode::Modeless;
    HWND created = CreateDialogParamA(App::Instance(), MAKEINTRESOURCEA(templateId), parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
    if (created == nullptr)
        mode = Mode::None;
    RethrowPending();
    return created != nullptr;
}

INT_PTR Dialog::RunModalLoop()
{
    if (hwnd == nullptr)
        return -1;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    // EnableWindow returns zero if the window was enabled before. An owner that was disabled
    // already, say by an outer modal dialog, is thus left disabled at the end.
    bool ownerWasEnabled = owner != nullptr && EnableWindow(owner, FALSE) == 0;
    mode = Mode::OwnLoop;
    loopEnded = false;
    MSG msg;
    while (!loopEnded) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // Someone asked the program to quit: pass it on to the outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            endCode = -1;
            break;
        }
        if (got == -1)
            break;
        if (!IsDialogMessageA(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Done before the caller destroys the dialog: Windows would not activate a disabled owner but
    // some other window.
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    mode = Mode::Modeless;
    RethrowPending();
    return endCode;
}

void Dialog::EndDialog(int code)
{
    endCode = code;
    switch (mode) {
    case Mode::Modal:
        ::EndDialog(hwnd, code);
        break;
    case Mode::OwnLoop:
        loopEnded = true;
        // Wakes GetMessageA, which could otherwise go on waiting with loopEnded already set.
        PostMessageA(hwnd, WM_NULL, 0, 0);
        break;
    default:
        break;
    }
}

void Dialog::DestroyWindow()
{
    if (hwnd != nullptr)
        ::DestroyWindow(hwnd);
}

void Dialog::EnableItem(int id, bool on) const { EnableWindow(Item(id), on ? TRUE : FALSE); }

bool Dialog::IsItemEnabled(int id) const { return IsWindowEnabled(Item(id)) != 0; }

void Dialog::ShowItem(int id, bool on) const { ShowWindow(Item(id), on ? SW_SHOW : SW_HIDE); }

void Dialog::SetItemText(int id, const char* text) const { SetDlgItemTextA(hwnd, id, text); }

Str Dialog::ItemText(int id) const
{
    HWND item = Item(id);
    int n = GetWindowTextLengthA(item);
    if (n <= 0)
        return Str();
    // The length leaves out the terminating null: "abc" gives 3 and needs 4 bytes.
    char* buf = new char[n + 1];
    GetWindowTextA(item, buf, n + 1);
    Str text(buf);
    delete[] buf;
    return text;
}

void Dialog::CheckItem(int id, bool on) const { CheckDlgButton(hwnd, id, on ? BST_CHECKED : BST_UNCHECKED); }

bool Dialog::IsItemChecked(int id) const { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; }

void Dialog::PostFocus(int id) const
{
    // Posted, so that the focus moves after the current handler is done. TRUE says that wParam is
    // a window handle. Unlike SetFocus, this message also keeps the default button's border right.
    PostMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

bool CenterWindowOn(HWND window, HWND over)
{
    if (over == nullptr || !IsWindowVisible(over) || IsIconic(over))
        return false;
    RECT area;
    RECT r;
    GetWindowRect(over, &area);
    GetWindowRect(window, &r);
    // A window wider than the other sticks out equally on both sides: 600 wide over one from 100
    // to 500 gives 100 + (400 - 600) / 2 = 0.
    int x = area.left + ((area.right - area.left) - (r.right - r.left)) / 2;
    int y = area.top + ((area.bottom - area.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void Dialog::CenterOnOwner() const
{
    if (!CenterWindowOn(hwnd, GetWindow(hwnd, GW_OWNER)))
        CenterOnScreen();
}

void Dialog::CenterOnScreen() const
{
    RECT r;
    GetWindowRect(hwnd, &r);
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Dialog::OnCommand(int, int, HWND)
{
    return false;
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&)
{
    return false;
}

// Enter and Escape arrive here as IDOK and IDCANCEL too. An OnCommand that returns true for them
// keeps OnOK or OnCancel from running.
void Dialog::RouteCommand(WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (OnCommand(id, code, control))
        return;
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

INT_PTR Dialog::InitDialog()
{
    // A pop-up that its initialisation did not place is centred on its
    // owner (on the screen without one), as dialogs of the framework are.
    // The template's layout at the monitor's DPI, before the dialog adds or
    // moves anything of its own.
    layout.Capture(hwnd);
    KeepDialogScalingToProgram(hwnd);
    ApplyDpi(WindowDpi(hwnd));
    // Measured after ApplyDpi, so that only a move by OnInitDialog counts. A mere change of size
    // leaves left and top alone, and the dialog is then centred at its new size.
    RECT before;
    GetWindowRect(hwnd, &before);
    bool focus = OnInitDialog();
    RECT after;
    GetWindowRect(hwnd, &after);
    bool moved = before.left != after.left || before.top != after.top;
    if (!moved && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) == 0)
        CenterOnOwner();
    // TRUE lets the system set the first focus; FALSE keeps the one OnInitDialog chose.
    return focus ? TRUE : FALSE;
}

void Dialog::ApplyDpi(int newDpi, const RECT* frame)
{
    dpi = newDpi;
    layout.Apply(dpi, frame);
    OnDpiChanged(dpi);
}

INT_PTR Dialog::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = 0;
    switch (msg) {
    case WM_INITDIALOG:
        return InitDialog();
    case WM_COMMAND:
        RouteCommand(wParam, lParam);
        return TRUE;
    case WM_CLOSE:
        // The close box: Cancel, as the Escape key.
        OnCancel();
        return TRUE;
    case WM_DPICHANGED:
        // Moved to a monitor of another DPI; the system suggests the
        // window's new place.
        ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return TRUE;
    default:
        break;
    }
    if (!OnMessage(msg, wParam, lParam, result))
        return FALSE;
    if (ReturnsResultDirectly(msg))
        return result;
    // The system reads the result from here when the procedure returns TRUE. It is written last
    // because messages handled in between may write to the same place.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

void Dialog::Abandon(HWND hwnd, std::exception_ptr caught)
{
    if (!pending)
        pending = caught;
    // A child panel cannot end a loop: the dialog holding it does.
    HWND top = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) != 0 ? GetAncestor(hwnd, GA_ROOT) : hwnd;
    auto* holder = static_cast<Dialog*>(GetPropA(top, objectProperty));
    if (holder != nullptr)
        holder->EndDialog(-1);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Dialog* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        self->hwnd = hwnd;
        SetPropA(hwnd, objectProperty, self);
    } else {
        // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no property and are left to
        // the system.
        self = static_cast<Dialog*>(GetPropA(hwnd, objectProperty));
    }
    if (self == nullptr)
        return FALSE;
    if (msg == WM_NCDESTROY) {
        RemovePropA(hwnd, objectProperty);
        self->hwnd = nullptr;
        return FALSE;
    }
    // An exception must not unwind through the system's window code that called this procedure.
    try {
        return self->Dispatch(msg, wParam, lParam);
    } catch (...) {
        Abandon(hwnd, std::current_exception());
        return msg == WM_INITDIALOG ? FALSE : TRUE;
    }
}
