/*
 * Keeps one option string and one edit field in step: the option fills the field when the dialog
 * opens, and each EN_CHANGE copies the field back into the option. A Browse click goes to the
 * derived page.
 */
#include "setup/FolderPage.h"

#include "setup/resources/Resource.h"

// The option is held by reference, so the caller's string must outlive the page.
FolderPage::FolderPage(int bodyTemplateId, Str& option, HWND parent)
    : WizardPage(bodyTemplateId, true, parent), option(option)
{
}

bool FolderPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    Body()->SetItemText(IDC_FOLDER_TEXT, option.CStr());
    return true;
}

bool FolderPage::OnCommand(int id, int notifyCode, HWND control)
{
    if (id == IDC_FOLDER_TEXT && notifyCode == EN_CHANGE) {
        option = Body()->ItemText(IDC_FOLDER_TEXT);
        return true;
    }
    if (id == IDC_BROWSE && notifyCode == BN_CLICKED) {
        OnClickBrowse();
        return true;
    }
    return WizardPage::OnCommand(id, notifyCode, control);
}

void FolderPage::ShowOption(const Str& value)
{
    // The field's change notification copies the text into the option too.
    option = value;
    Body()->SetItemText(IDC_FOLDER_TEXT, option.CStr());
}
