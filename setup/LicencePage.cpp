#include "setup/LicencePage.h"

#include "setup/resources/Resource.h"
#include "streams/ResourceStream.h"

Str LoadLicenceText()
{
    ResourceStream source(Str("TXT"), IDR_LICENCE);
    Str text;
    if (!source.OpenRead())
        return text;
    Str line;
    while (!source.AtEnd()) {
        source.ReadLine(line);
        text += line;
        // A multiline edit control breaks its lines at CR LF, so a bare LF would not do here.
        text += Str("\r\n");
    }
    source.Close();
    return text;
}

LRESULT LicenceText::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_GETDLGCODE)
        return Default(msg, wParam, lParam) & ~DLGC_HASSETSEL;
    return AccessibleControl::OnMessage(msg, wParam, lParam);
}

LicencePage::LicencePage(HWND parent) : WizardPage(IDD_LICENCE, true, parent)
{
    EnableBack(false);
    EnableNext(false);
}

bool LicencePage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    Body()->CheckItem(IDC_LICENCE_YES, false);
    Body()->CheckItem(IDC_LICENCE_NO, true);
    HWND field = Body()->Item(IDC_LICENCE_TEXT);
    // The page's title is the group box around the text, the body's first
    // control; the system would find no label for the field.
    char title[64] = "";
    GetWindowTextA(GetWindow(Body()->Handle(), GW_CHILD), title, sizeof title);
    text.SetAccessibleName(title);
    text.Attach(field);
    Body()->SetItemText(IDC_LICENCE_TEXT, LoadLicenceText().CStr());
    // The caret at the start, nothing selected, the first line on top.
    SendMessageA(field, EM_SETSEL, 0, 0);
    SendMessageA(field, EM_SCROLLCARET, 0, 0);
    return true;
}

bool LicencePage::OnCommand(int id, int notifyCode, HWND control)
{
    if (id == IDC_LICENCE_YES || id == IDC_LICENCE_NO) {
        EnableNext(Body()->IsItemChecked(IDC_LICENCE_YES));
        return true;
    }
    return WizardPage::OnCommand(id, notifyCode, control);
}
