#pragma once

#include "setup/WizardPage.h"
#include "win/Accessible.h"

// The licence's text field. The dialog manager selects the whole text of
// an edit control that the Tab key enters, which for a read-only text of
// several screens also scrolls it to its end; this one keeps its caret and
// its scroll position, so the reader finds the text as left (at its top
// when the page opens). A screen reader names it by the page.
class LicenceText : public AccessibleControl {
protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Page 1: the licence agreement, which must be accepted: Next is enabled
// exactly while "Yes" is checked. Each showing starts at "No".
class LicencePage : public WizardPage {
public:
    explicit LicencePage(HWND parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    LicenceText text;
};

// The licence as the page shows it: every line of the embedded text
// followed by CR LF; empty when the program carries no licence.
Str LoadLicenceText();
