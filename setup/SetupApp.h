#pragma once

#include "core/Str.h"
#include "manifest/InstallPlan.h"
#include "streams/Stream.h"
#include "win/App.h"

class WizardPage;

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

    // What Next does on page index; the page index to show next.
    int AdvancePage(int index);

    // The install run: true when the whole install succeeded, false when it
    // was cancelled or failed and undone.
    bool RunInstall();
    bool CreateDirectories();
    bool CopyFiles(Stream& log);
    void WriteRegistryAndTypes(Stream& log);
    void CreateShortcuts(Stream& log);

    // The uninstall run: false when the user declines.
    bool UninstallWithProgress();
    void RemoveInstalledFiles();
    void RemoveShortcuts();
    void RemoveRegistryEntries();
    void RemoveInstalledDirectories();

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

private:
    WizardPage* CreatePage(int index);
    int AdvanceFromInstallDir(int index);
    int AdvanceFromComponents(int index);
    void FinishInstall();
    // Whether the chosen components leave out a plan directory or file.
    bool SkipsDirectory(const Str& entry) const;
    bool SkipsFile(const Str& path) const;
};

// Whether a program file named fileName runs the install wizard.
bool IsInstallRole(const Str& fileName);
