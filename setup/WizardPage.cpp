#include "setup/WizardPage.h"

#include <commctrl.h>

#include "setup/resources/Resource.h"
#include "win/App.h"
#include "win/Text.h"

bool PageBody::OnCommand(int id, int notifyCode, HWND control)
{
    SendMessageA(Parent(), WM_COMMAND, MAKEWPARAM(id, notifyCode), reinterpret_cast<LPARAM>(control));
    return true;
}

bool PageBody::OnInitDialog()
{
    if (pictureId == 0)
        return true;
    if (pictureNameId != 0)
        pictureControl.SetAccessibleName(LoadText(pictureNameId).CStr());
    else
        pictureControl.MarkAsDecoration();
    pictureControl.SetAccessibleRole(ROLE_SYSTEM_GRAPHIC);
    pictureControl.Attach(PictureControl(Handle()));
    return true;
}

void PageBody::OnDpiChanged(int dpi)
{
    if (pictureId != 0)
        picture.Show(PictureControl(Handle()), pictureId, dpi);
}

WizardPage::WizardPage(int bodyTemplateId, bool setupMode, HWND parent)
    : Dialog(IDD_FRAME, parent), bodyTemplateId(bodyTemplateId), setupMode(setupMode)
{
}

WizardPage::~WizardPage()
{
    delete body;
}

void WizardPage::SetButton(int id, bool& flag, bool on)
{
    flag = on;
    if (Handle() != nullptr)
        EnableItem(id, on);
}

void WizardPage::EnableBack(bool on) { SetButton(IDC_BACK, backEnabled, on); }
void WizardPage::EnableNext(bool on)
{
    SetButton(IDC_NEXT, nextEnabled, on);
    MakeNextDefault();
}
void WizardPage::EnableCancel(bool on) { SetButton(IDC_CANCEL, cancelEnabled, on); }

void WizardPage::MakeNextDefault() const
{
    // A page that opens with Next off (the licence) has no default button
    // until Next comes on; the Enter key would then send the frame a bare
    // OK. The dialog manager moves the default to a button that takes the
    // focus and back to this one when the focus leaves the buttons.
    if (Handle() != nullptr && nextEnabled)
        SendMessageA(Handle(), DM_SETDEFID, IDC_NEXT, 0);
}

void WizardPage::FocusBack() const
{
    if (backEnabled)
        PostFocus(IDC_BACK);
}

void WizardPage::FocusNext() const
{
    if (nextEnabled)
        PostFocus(IDC_NEXT);
}

void WizardPage::FocusCancel() const
{
    if (cancelEnabled)
        PostFocus(IDC_CANCEL);
}

bool WizardPage::OnInitDialog()
{
    SetTitle(LoadText(setupMode ? IDS_SETUP : IDS_UNINSTALL).CStr());
    EnableItem(IDC_BACK, backEnabled);
    EnableItem(IDC_NEXT, nextEnabled);
    EnableItem(IDC_CANCEL, cancelEnabled);
    MakeNextDefault();
    if (nextEnabled)
        FocusNext();
    else if (backEnabled)
        FocusBack();
    else
        FocusCancel();

    stripControl.MarkAsDecoration();
    stripControl.Attach(PictureControl(Handle()));
    animationControl.MarkAsDecoration();
    animationControl.Attach(Item(IDC_ANIMATION));

    body = new PageBody(bodyTemplateId, Handle(), bodyPictureId, bodyPictureNameId);
    if (body->CreateModeless()) {
        PlaceBody();
        OrderForReading();
        ShowWindow(body->Handle(), SW_SHOW);
    }
    return true;
}

void WizardPage::OrderForReading() const
{
    // The body is made last, after the template's buttons. Behind it now,
    // the buttons keep the order Tab goes round in (Back, Next, Cancel,
    // then the body's fields) and come last to a reader's walk, as on the
    // screen. No control overlaps another, so nothing is drawn otherwise.
    for (int id : {IDC_BACK, IDC_NEXT, IDC_CANCEL})
        SetWindowPos(Item(id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void WizardPage::OnDpiChanged(int dpi)
{
    strip.Show(PictureControl(Handle()), IDB_STRIP, dpi);
    PlayAnimation(dpi);
    if (body == nullptr || body->Handle() == nullptr)
        return;
    body->ApplyDpi(dpi);
    PlaceBody();
}

void WizardPage::PlayAnimation(int dpi)
{
    // The control takes the size of the frames it opens.
    HWND animation = Item(IDC_ANIMATION);
    int id = ScaledResourceId(IDR_ANIMATION, "AVI", dpi);
    if (SendMessageA(animation, ACM_OPENA, reinterpret_cast<WPARAM>(App::Instance()),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(id))) != 0)
        SendMessageA(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
}

void WizardPage::PlaceBody()
{
    // Flush with the top and right edges of the frame's client area,
    // whatever the body's size.
    RECT frame;
    RECT panel;
    GetClientRect(Handle(), &frame);
    GetClientRect(body->Handle(), &panel);
    SetWindowPos(body->Handle(), nullptr, frame.right - panel.right, 0, panel.right, panel.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Handle(), nullptr, TRUE);
}

void WizardPage::OnOK()
{
    if (nextEnabled)
        EndDialog(PageNext);
}

void WizardPage::OnCancel()
{
    EndDialog(PageCancel);
}

bool WizardPage::OnCommand(int id, int notifyCode, HWND)
{
    if (notifyCode != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_BACK:
        EndDialog(PageBack);
        return true;
    case IDC_NEXT:
        EndDialog(PageNext);
        return true;
    case IDC_CANCEL:
        OnCancel();
        return true;
    default:
        return false;
    }
}
