#pragma once

#include <windows.h>

#include "win/Control.h"

// A static control that behaves as a link: the hand cursor over it, a
// tooltip, a hovered state while the mouse is over it (held with the mouse
// capture, so that leaving is noticed), and a click on the release of the
// left button, sent to the parent as the BN_CLICKED command of the
// control's id. How it looks is up to the derived class's paint handler.
class StaticLink : public Control {
public:
    StaticLink() = default;
    ~StaticLink() override;

    // Creates the link as a visible child of parent at rect, without text.
    bool Create(HWND parent, int id, const RECT& rect);

    bool Hovered() const { return hovered; }
    HWND ToolTip() const { return tooltip; }
    // Replaces the text the tooltip shows for the link.
    void SetTipText(const char* text);

protected:
    void OnCreate() override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void OnMouseMove(POINT at);
    void OnLButtonUp(POINT at);
    bool OnSetCursor();
    void OnSetFocus();
    void OnKillFocus();
    void OnCaptureChanged(HWND newCapture);
    void OnDestroy();

private:
    void RelayToTip(UINT msg, WPARAM wParam, LPARAM lParam);
    bool Contains(POINT at) const;
    void Leave();
    void DestroyToolTip();

    HWND tooltip = nullptr;
    bool hovered = false;
};
