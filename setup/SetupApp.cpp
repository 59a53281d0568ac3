#include "setup/SetupApp.h"

#include <objbase.h>

#include "core/Product.h"
#include "setup/BackgroundWindow.h"
#include "system/Paths.h"
#include "win/DllSearch.h"

SetupApp::SetupApp() = default;

bool IsInstallRole(const Str& fileName)
{
    return fileName.EqualsNoCase(Str(PRODUCT_SETUP_EXE));
}

bool SetupApp::InitInstance()
{
    // Before anything loads a library: never one lying beside the program.
    RestrictDllSearch();

    // The folder picker and the shell link object need COM on this thread;
    // a failure shows up later, where they are used.
    CoInitialize(nullptr);
    // The wizard frame's animation and the copy stage's progress bar.
    LoadCommonControls();

    Str fileName;
    ModuleFileName(fileName);
    bool install = IsInstallRole(fileName);

    // One Setup at a time, whatever the role: two would install into the
    // same directory and log, or remove what the other installs. One that
    // is just ending is waited for: the user who starts the uninstaller or
    // Setup again right after the last OK gets it.
    if (instanceLock.AcquireOrHandOver(Str(PRODUCT_KEY), HolderWaitMs) != InstanceStart::Run) {
        PostQuit(0);
        return true;
    }
    SetMainWindow(new BackgroundWindow(install));
    instanceLock.Publish(MainWindow()->Handle());
    if (install)
        RunWizard();
    else
        RunUninstall();

    // The work is done: the window is withdrawn before this thread looks at
    // its messages again, so that no second Setup hands over to it, and the
    // lock goes with it, before the clean-up.
    instanceLock.Publish(nullptr);
    CloseMainWindow();
    instanceLock.Release();
    PostQuit(0);
    return true;
}

int SetupApp::ExitInstance()
{
    instanceLock.Release();
    CloseMainWindow();
    CoUninitialize();
    return 0;
}

void SetupApp::CloseMainWindow()
{
    // The background window deletes its own object when its window goes.
    if (MainWindow() != nullptr)
        MainWindow()->Destroy();
}

bool SetupApp::OnIdle(long)
{
    return false;
}
