#pragma once

#include "core/Str.h"
#include "manifest/InstallPlan.h"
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

    // What to install (from the manifest) or what was installed (from the
    // installation log), with the size of each component group.
    InstallPlan plan;

    // Install options.
    Str installDir;
    Str menuFolder;
    // Component choices, indexed by Component (Engine to MpegClip): all on
    // but the example media files.
    unsigned char selected[ComponentCount - 1] = {1, 1, 0, 1, 1, 1};
    // Megabytes of the chosen components.
    float totalSize = 0.0f;
};

// Whether a program file named fileName runs the install wizard.
bool IsInstallRole(const Str& fileName);
