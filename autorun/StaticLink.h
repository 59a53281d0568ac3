#pragma once

#include <windows.h>

#include "win/Accessible.h"

// A static control that behaves as a link: the hand cursor over it, a
// tooltip, a hovered state while the mouse is over it (held with the mouse
// capture, so that leaving is noticed), and a click on the release of the
// left button, sent to the parent as the BN_CLICKED command of the
// control's id. How it looks is up to the derived class's paint handler.
//
// For the keyboard it is a tab stop of its dialog; the Space key (pressed
// and released on it) and BM_CLICK click it as the mouse does. Its window
// text is its name, never drawn. A screen reader finds a push button of
// that name, focusable, focused and hot-tracked as it is, whose default
// action ("Press") is the click.
class StaticLink : public AccessibleControl {
public:
    StaticLink() = default;
    ~StaticLink() override;

    // Creates the link as a visible child of parent at rect, named name.
    bool Create(HWND parent, int id, const char* name, const RECT& rect);

    bool Hovered() const { return hovered; }
    // Whether the link shows that it has the keyboard focus: only once the
    // keyboard is in use (a key came to it, or the focus came from another
    // link, which only the keyboard moves), so that the picture stays as it
    // is drawn for the mouse.
    bool ShowsFocus() const;
    HWND ToolTip() const { return tooltip; }
    // Replaces the text the tooltip shows for the link.
    void SetTipText(const char* text);

protected:
    void OnCreate() override;
    bool AccessibleRole(long& result) const override;
    long AccessibleState(long systemState) const override;
    bool AccessibleDefaultAction(std::wstring& result) const override;
    bool DoAccessibleDefaultAction() override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void OnMouseMove(POINT at);
    void OnLButtonUp(POINT at);
    void OnKeyDown(UINT key, LPARAM flags);
    void OnKeyUp(UINT key);
    bool OnSetCursor();
    void OnSetFocus(HWND previous);
    void OnKey();
    void OnKillFocus();
    void OnCaptureChanged(HWND newCapture);
    void OnDestroy();

private:
    void RelayToTip(UINT msg, WPARAM wParam, LPARAM lParam);
    bool Contains(POINT at) const;
    void Leave();
    // Sends the parent the link's click.
    void Click();
    void DestroyToolTip();

    HWND tooltip = nullptr;
    bool hovered = false;
    // The Space key went down on the link and is not up yet.
    bool spaceDown = false;
    // The focus is the keyboard's: it came from a sibling, or a key came.
    bool keyboardFocus = false;
};
