#pragma once

#include "setup/WizardPage.h"

// The uninstaller's progress page, shown non-modal while it works: one box
// ticked after each of the four removal steps. Quit (the Cancel button),
// Escape and the close box do nothing until the fourth tick.
class UninstallPage : public WizardPage {
public:
    explicit UninstallPage(HWND parent);

    // Ticks the next step's box; after the fourth, Quit becomes usable.
    void Advance();
    int StepsDone() const { return steps; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    int steps = 0;
};
