#pragma once

#include "win/Accessible.h"
#include "win/Dialog.h"

// End codes of a wizard page: the ids of its three buttons.
constexpr int PageBack = 1000;
constexpr int PageNext = 1001;
constexpr int PageCancel = 1002;

// The panel inside a page's frame, made from the page's body template. A
// command from one of its controls that it does not handle itself goes to
// the page, so the pages declare the handlers for their bodies' controls.
// A body with a picture (pictureId not 0) shows it at the monitor's scale,
// named for a screen reader by text pictureNameId.
class PageBody : public Dialog {
public:
    PageBody(int templateId, HWND page, int pictureId = 0, int pictureNameId = 0)
        : Dialog(templateId, page), pictureId(pictureId), pictureNameId(pictureNameId)
    {
    }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    void OnDpiChanged(int dpi) override;

private:
    int pictureId;
    int pictureNameId;
    ShownPicture picture;
    AccessibleControl pictureControl;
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
    // one, and the text that names it; before the window exists.
    void SetBodyPicture(int id, int nameId)
    {
        bodyPictureId = id;
        bodyPictureNameId = nameId;
    }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    void OnDpiChanged(int dpi) override;

private:
    void SetButton(int id, bool& flag, bool on);
    void MakeNextDefault() const;
    void PlaceBody();
    // The body, then the three buttons: a reader goes through the page in
    // the order the screen shows it, the buttons at the bottom last.
    void OrderForReading() const;
    void PlayAnimation(int dpi);

    PageBody* body = nullptr;
    int bodyTemplateId;
    int bodyPictureId = 0;
    int bodyPictureNameId = 0;
    ShownPicture strip;
    // The strip and the animation beside every page show nothing a screen
    // reader should say.
    AccessibleControl stripControl;
    AccessibleControl animationControl;
    bool setupMode;
    bool backEnabled = true;
    bool nextEnabled = true;
    bool cancelEnabled = true;
};
