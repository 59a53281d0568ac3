#pragma once

#include <windows.h>

#include <oleacc.h>

#include <string>

#include "win/Control.h"

// What a screen reader learns of a control. A screen reader asks each
// window for its accessible object (WM_GETOBJECT, through
// AccessibleObjectFromWindow) and reads its role, name, state, value and
// default action. For a standard control the system answers with a proxy of
// its own, which takes the name of an edit field from the static text
// before it, and of a picture from its template's text, which is the
// picture's resource number. An AccessibleControl answers with an object of
// ours instead: what the control sets here replaces the proxy's answer,
// everything else (where it is, its parent, its neighbours, the states the
// window has) is still the proxy's.
//
// Ours rather than the system's annotations (IAccPropServices): a control
// of our own drawing needs a default action that acts, which annotations
// cannot give, and Wine, where the kit is tested, takes no annotation (its
// IAccPropServices answers E_NOTIMPL) but asks a window for its object as
// Windows does.
//
// The object is made at the first request and kept, so that a reader sees
// one object for one control; when the window goes, the object is cut off
// from it and from every reader that still holds it.
class AccessibleControl : public Control {
public:
    AccessibleControl() = default;
    ~AccessibleControl() override;

    // The name a reader says for the control (text in the process's code
    // page, as window texts are).
    void SetAccessibleName(const char* name);
    // The role (ROLE_SYSTEM_...) in place of the proxy's.
    void SetAccessibleRole(long value) { role = value; }
    void SetAccessibleDescription(const char* description);
    // A picture that says nothing a reader needs: a graphic with no name,
    // which readers pass over, and never focused.
    void MarkAsDecoration();

    // Tells the readers that the control's state changed (the system tells
    // them of what it knows itself: focus, texts, enabling).
    void NotifyStateChange() const;

protected:
    // The role, state, value and action of the control when they depend on
    // what it shows now. Each returns false to leave the property to the
    // system's proxy; AccessibleState gets the proxy's state and returns
    // the state to say.
    virtual bool AccessibleRole(long& result) const;
    virtual long AccessibleState(long systemState) const;
    virtual bool AccessibleValue(std::wstring& result) const;
    virtual bool AccessibleDefaultAction(std::wstring& result) const;
    // Does the default action; false when the control has none.
    virtual bool DoAccessibleDefaultAction() { return false; }

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    friend class AccessibleObject;
    void CutOff();

    class AccessibleObject* object = nullptr;
    bool hasName = false;
    std::wstring name;
    bool hasDescription = false;
    std::wstring description;
    long role = 0;
    bool decoration = false;
};

// A progress bar whose value a reader can ask: its position as a part of
// its range, "45%" (as Windows' own proxy says it; Wine's has no value).
// The bar tells the readers of each change itself (the system's event).
class AccessibleProgressBar : public AccessibleControl {
protected:
    bool AccessibleValue(std::wstring& result) const override;
};

// Has readers read a status text (a static control) that has just changed:
// it becomes a polite live region, and the change is told. COM must be
// initialised on the thread.
void AnnounceText(HWND text);

// Text in the process's code page, as window texts are, in UTF-16.
std::wstring WideText(const char* text);
