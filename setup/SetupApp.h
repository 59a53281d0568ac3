#pragma once

#include "core/Str.h"
#include "win/App.h"

// The application object of Setup and the home of the wizard's data for the
// whole process. InitInstance runs one role to its end: the install wizard
// when the program's file is named "Setup.exe" (any case), the uninstaller
// under any other name.
class SetupApp : public App {
public:
    SetupApp();

    bool InitInstance() override;
    int ExitInstance() override;
    bool OnIdle(long idleCount) override;

    // The two roles; each returns when its work is done or abandoned.
    void RunWizard();
    void RunUninstall();

    // Install options.
    Str installDir;
    Str menuFolder;
    // Component choices, in the order of the components page.
    unsigned char selected[6] = {1, 1, 0, 1, 1, 1};
    // Bytes per component group, summed while the manifest is read.
    float componentSizes[7] = {};
    float totalSize = 0.0f;
};

// Whether a program file named fileName runs the install wizard.
bool IsInstallRole(const Str& fileName);
