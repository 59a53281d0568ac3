#include "autorun/StaticLink.h"

#include <commctrl.h>
#include <windowsx.h>

#include "autorun/HandCursor.h"
#include "autorun/resources/AutorunResource.h"
#include "win/App.h"
#include "win/Text.h"

namespace {

// The tooltip's text until the owner names the link's own.
const char DefaultTip[] = "Brenlo-Lab";

TOOLINFOA ToolFor(HWND control, const char* text)
{
    TOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = control;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.hinst = App::Instance();
    tool.lpszText = const_cast<char*>(text);
    return tool;
}

POINT PointOf(LPARAM lParam)
{
    // Signed: a captured mouse left of or above the control gives
    // negative coordinates.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

}  // namespace

StaticLink::~StaticLink()
{
    DestroyToolTip();
}

bool StaticLink::Create(HWND parent, int id, const char* name, const RECT& rect)
{
    SetAccessibleName(name);
    return Control::Create("Static", name, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, rect, parent, id);
}

bool StaticLink::AccessibleRole(long& result) const
{
    result = ROLE_SYSTEM_PUSHBUTTON;
    return true;
}

long StaticLink::AccessibleState(long systemState) const
{
    // A static text is read-only and never focusable to the system; the
    // link is a button that takes the focus.
    long state = (systemState & ~STATE_SYSTEM_READONLY) | STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == Handle())
        state |= STATE_SYSTEM_FOCUSED;
    if (hovered)
        state |= STATE_SYSTEM_HOTTRACKED;
    return state;
}

bool StaticLink::AccessibleDefaultAction(std::wstring& result) const
{
    result = WideText(LoadText(IDS_PRESS_ACTION).CStr());
    return true;
}

bool StaticLink::DoAccessibleDefaultAction()
{
    // Posted: the reader waits for this call to return, and the click may
    // open a message box or end the program.
    if (!IsWindowEnabled(Handle()))
        return false;
    return PostMessageA(Handle(), BM_CLICK, 0, 0) != FALSE;
}

bool StaticLink::ShowsFocus() const
{
    // Our own rule rather than the window's UI state (WM_QUERYUISTATE) or
    // the keyboard-cues setting: Wine keeps no UI state and has the setting
    // on by default, and under either every focused link would show its
    // cue from the start.
    return keyboardFocus && GetFocus() == Handle();
}

void StaticLink::SetTipText(const char* text)
{
    if (tooltip == nullptr)
        return;
    TOOLINFOA tool = ToolFor(Handle(), text);
    SendMessageA(tooltip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

void StaticLink::OnCreate()
{
    HCURSOR hand = HandCursor();
    SendMessageA(Handle(), STM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(hand));

    // Shown whether or not the launcher is the active window: a CD's
    // launcher often comes up behind the window that was in front.
    tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                              App::Instance(), nullptr);
    if (tooltip == nullptr)
        return;
    TOOLINFOA tool = ToolFor(Handle(), DefaultTip);
    SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void StaticLink::RelayToTip(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (tooltip == nullptr)
        return;
    MSG relayed = {};
    relayed.hwnd = Handle();
    relayed.message = msg;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    relayed.time = static_cast<DWORD>(GetMessageTime());
    DWORD pos = GetMessagePos();
    relayed.pt = POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

LRESULT StaticLink::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The tooltip learns of the mouse from us: the launcher's dialog runs in
    // the system's modal loop, where no message can be caught on its way.
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
        RelayToTip(msg, wParam, lParam);

    switch (msg) {
    case WM_NCHITTEST:
        // A static is transparent to the mouse; a link must receive it.
        return HTCLIENT;
    case WM_SETCURSOR:
        if (OnSetCursor())
            return TRUE;
        return Default(msg, wParam, lParam);
    case WM_MOUSEMOVE:
        OnMouseMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(PointOf(lParam));
        return 0;
    case WM_KEYDOWN:
        OnKey();
        OnKeyDown(static_cast<UINT>(wParam), lParam);
        return Default(msg, wParam, lParam);
    case WM_KEYUP:
        OnKey();
        OnKeyUp(static_cast<UINT>(wParam));
        return Default(msg, wParam, lParam);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        OnKey();
        return Default(msg, wParam, lParam);
    case BM_CLICK:
        Click();
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(reinterpret_cast<HWND>(wParam));
        return Default(msg, wParam, lParam);
    case WM_KILLFOCUS:
        OnKillFocus();
        return Default(msg, wParam, lParam);
    case WM_CAPTURECHANGED:
        OnCaptureChanged(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return AccessibleControl::OnMessage(msg, wParam, lParam);
    default:
        return AccessibleControl::OnMessage(msg, wParam, lParam);
    }
}

bool StaticLink::Contains(POINT at) const
{
    RECT client;
    GetClientRect(Handle(), &client);
    return PtInRect(&client, at) != FALSE;
}

void StaticLink::OnMouseMove(POINT at)
{
    if (!hovered) {
        // Only a move sent or posted by someone else can lie outside.
        if (!Contains(at))
            return;
        hovered = true;
        Invalidate();
        NotifyStateChange();
        SetCapture(Handle());
        return;
    }
    if (!Contains(at))
        Leave();
}

void StaticLink::Leave()
{
    // The flag goes first: releasing the capture calls OnCaptureChanged.
    bool was = hovered;
    hovered = false;
    if (GetCapture() == Handle())
        ReleaseCapture();
    Invalidate();
    if (was)
        NotifyStateChange();
}

void StaticLink::OnLButtonUp(POINT at)
{
    // The link is back to normal before its command runs: the command may
    // show a message box, or end the window, and must not find the link
    // holding the mouse.
    bool inside = Contains(at);
    Leave();
    // A release outside the link, which only a captured mouse can give, is
    // no click.
    if (!inside)
        return;
    Click();
}

void StaticLink::OnKeyDown(UINT key, LPARAM flags)
{
    // Bit 30: the key was down already, a repeat of the same press.
    if (key == VK_SPACE && (flags & (1 << 30)) == 0)
        spaceDown = true;
}

void StaticLink::OnKeyUp(UINT key)
{
    // As a button: the click comes with the release, and only for a press
    // that began on the link.
    if (key != VK_SPACE || !spaceDown)
        return;
    spaceDown = false;
    Click();
}

void StaticLink::Click()
{
    HWND self = Handle();
    SendMessageA(Parent(), WM_COMMAND, MAKEWPARAM(Id(), BN_CLICKED), reinterpret_cast<LPARAM>(self));
}

bool StaticLink::OnSetCursor()
{
    HCURSOR hand = HandCursor();
    if (hand == nullptr)
        return false;
    SetCursor(hand);
    return true;
}

void StaticLink::OnSetFocus(HWND previous)
{
    // The mouse gives a link no focus: from another tab stop of the window,
    // it was Tab or an arrow key. The dialog's first focus (which Wine
    // gives the picture for a moment), or the focus given back when a
    // message box closes, comes from elsewhere.
    keyboardFocus = previous != nullptr && previous != Handle() && GetParent(previous) == Parent() &&
                    (GetWindowLongPtrA(previous, GWL_STYLE) & WS_TABSTOP) != 0;
    Invalidate();
}

void StaticLink::OnKey()
{
    if (keyboardFocus)
        return;
    keyboardFocus = true;
    Invalidate();
}

void StaticLink::OnKillFocus()
{
    spaceDown = false;
    keyboardFocus = false;
    Leave();
}

void StaticLink::OnCaptureChanged(HWND newCapture)
{
    // Someone else took the mouse (a message box, the task switcher): the
    // move that leaves the link will never reach it.
    if (!hovered || newCapture == Handle())
        return;
    hovered = false;
    Invalidate();
    NotifyStateChange();
}

void StaticLink::OnDestroy()
{
    DestroyToolTip();
}

void StaticLink::DestroyToolTip()
{
    // The tooltip belongs to the link's window; a window destroyed with its
    // owner may be gone already.
    if (tooltip != nullptr && IsWindow(tooltip))
        DestroyWindow(tooltip);
    tooltip = nullptr;
}
