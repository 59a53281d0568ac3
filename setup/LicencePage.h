#pragma once

#include "setup/WizardPage.h"

// Page 1: the licence agreement, which must be accepted: Next is enabled
// exactly while "Yes" is checked. Each showing starts at "No".
class LicencePage : public WizardPage {
public:
    explicit LicencePage(HWND parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
};

// The licence as the page shows it: every line of the embedded text
// followed by CR LF; empty when the program carries no licence.
Str LoadLicenceText();
