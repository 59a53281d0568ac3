#pragma once

#include "win/Dialog.h"

// End codes of a wizard page: the ids of its three buttons.
constexpr int PageBack = 1000;
constexpr int PageNext = 1001;
constexpr int PageCancel = 1002;

// The panel inside a page's frame, made from the page's body template. A
// command from one of its controls that it does not handle itself goes to
// the page, so the pages declare the handlers for their bodies' controls.
// A body with a picture (pictureId not 0) shows it at the monitor's scale.
class PageBody : public Dialog {
public:
    PageBody(int templateId, HWND page, int pictureId = 0) : Dialog(templateId, page), pictureId(pictureId) {}

protected:
    bool OnCommand(int id, int notifyCode, HWND control) override;
    void OnDpiChanged(int dpi) override;

private:
    int pictureId;
    ShownPicture picture;
};

// The frame of every wizard page and of the uninstaller's progress page:
// title, animation, picture strip, Back, Next and Cancel, and a body panel
// on the right. The button flags can be set before the window exists (in a
// page's constructor) and take effect at once afterwards.
//
// Next is the frame's default button whenever it is enabled, so Enter means
// Next wherever the focus is but on another button (a focused button is the
// one Enter presses): in the body's fields, on its radio buttons and check
// boxes. An OK command that reaches the frame otherwise is Next too, and
// nothing while Next is off; it never ends the page with a code the wizard
// does not know.
class WizardPage : public Dialog {
public:
    WizardPage(int bodyTemplateId, bool setupMode, HWND parent);
    ~WizardPage() override;

    void EnableBack(bool on);
    void EnableNext(bool on);
    void EnableCancel(bool on);
    // Moves the focus to the button (making it the default one) once the
    // pending messages are handled; nothing when the button is off.
    void FocusBack() const;
    void FocusNext() const;
    void FocusCancel() const;

    PageBody* Body() const { return body; }

protected:
    // The picture the body's template shows, for the pages whose body has
    // one; before the window exists.
    void SetBodyPicture(int id) { bodyPictureId = id; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    void OnDpiChanged(int dpi) override;

private:
    void SetButton(int id, bool& flag, bool on);
    void MakeNextDefault() const;
    void PlaceBody();
    void PlayAnimation(int dpi);

    PageBody* body = nullptr;
    int bodyTemplateId;
    int bodyPictureId = 0;
    ShownPicture strip;
    bool setupMode;
    bool backEnabled = true;
    bool nextEnabled = true;
    bool cancelEnabled = true;
};
