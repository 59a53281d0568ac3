#pragma once

#include "core/Str.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"
#include "system/SingleInstance.h"
#include "win/App.h"

class WizardPage;

// The application object of Setup and the home of the wizard's data for the
// whole process. InitInstance runs one role to its end: the install wizard
// when the program's file is named "Setup.exe" (any case), the uninstaller
// under any other name. The runs themselves are install/'s and uninstall/'s;
// this object gives them the windows.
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

    // What to install (from the manifest) or what was installed (from the
    // installation log).
    InstallPlan plan;
    // What the user chose, with the sizes the choices need; for the
    // uninstaller, where the installation is.
    InstallOptions options;

private:
    // How long a second Setup waits for one that is starting or ending.
    static constexpr DWORD HolderWaitMs = 5000;

    InstanceLock instanceLock;
    // The directories the wizard made for the install directory, so that
    // an aborted install removes those and none that was there before.
    DynArray<Str> createdDirectories;
    // The install directory of the installation there is (the PATH value
    // as the wizard started), until the wizard uninstalls it.
    Str installedDir;

    void CloseMainWindow();
    WizardPage* CreatePage(int index);
    int AdvanceFromInstallDir(int index);
    int AdvanceFromMenuFolder(int index);
    int AdvanceFromComponents(int index);
    void FinishInstall();
    // Whether there is an installation: its PATH value names a folder that
    // holds its log.
    bool HasInstallation() const;
    // The question of an older CD over the newer installation in
    // installedDir, of version installedVersion, No the default; with the
    // open folder's sentence when the install is to go into that folder.
    // True for Yes.
    bool ConfirmOlderVersion(const Str& installedVersion, bool installedHere) const;
    // Whether dir is another folder than that of an installation there is.
    bool IsAnotherFolder(const Str& dir) const;
    // Uninstalls the installation in installedDir through the uninstall run
    // and shows how it ended; false when files of it stay, which keep it
    // installed there.
    bool UninstallEarlier();
};

// Whether a program file named fileName runs the install wizard.
bool IsInstallRole(const Str& fileName);
