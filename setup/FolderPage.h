#pragma once

#include "core/Str.h"
#include "setup/WizardPage.h"

// What the install-directory and menu-folder pages share: a text field
// bound live to one option, keystroke by keystroke, and a Browse button.
class FolderPage : public WizardPage {
public:
    FolderPage(int bodyTemplateId, Str& option, HWND parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    virtual void OnClickBrowse() = 0;

    // Sets the option and shows it in the field.
    void ShowOption(const Str& value);

    Str& option;
};
