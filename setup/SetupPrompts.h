#pragma once

#include <windows.h>

#include "install/CopyStage.h"
#include "uninstall/UninstallRun.h"

// The runs' questions as Setup asks them: message boxes with texts from the
// string table, and the leftover-files dialog.
class SetupPrompts : public InstallPrompts, public UninstallPrompts {
public:
    // owner: the window the leftover-files dialog belongs to.
    explicit SetupPrompts(HWND owner) : owner(owner) {}

    bool AskRetry(InstallProblem problem, const Str& path) override;
    bool ConfirmUninstall() override;
    bool AskRetryDelete(const Str& path) override;
    void OfferLeftoverFiles(const Str& installDir, const InstallPlan& log) override;

private:
    HWND owner;
};

// The Retry/Cancel box's text for problem at path.
Str ProblemText(InstallProblem problem, const Str& path);
