#pragma once

#include "setup/WizardPage.h"
#include "uninstall/UninstallRun.h"

// The uninstaller's progress page, shown non-modal while it works: one box
// ticked after each of the four removal steps. Quit (the Cancel button),
// Escape and the close box do nothing until the fourth tick.
class UninstallPage : public WizardPage, public UninstallProgress {
public:
    explicit UninstallPage(HWND parent);

    // Ticks the next step's box.
    void Advance();
    int StepsDone() const { return steps; }

    void StepDone() override { Advance(); }
    // Says how the uninstall ended below the steps, unless it is done, makes
    // Quit usable and runs the page's own loop until Quit.
    void Finish(UninstallEnd end) override;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    int steps = 0;
};
