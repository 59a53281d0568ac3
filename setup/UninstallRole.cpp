// The uninstall role: find the installation, then the uninstall run with
// its progress page and its questions.
#include "setup/MessageBox.h"
#include "setup/SetupApp.h"
#include "setup/SetupPrompts.h"
#include "setup/UninstallPage.h"
#include "setup/resources/Resource.h"
#include "streams/ResourceStream.h"
#include "system/Paths.h"
#include "uninstall/UninstallRun.h"
#include "win/FrameWindow.h"
#include "win/Text.h"

void SetupApp::RunUninstall()
{
    Str ownDir;
    ModuleDirectory(ownDir);
    bool registered = false;
    switch (FindInstallation(plan, options, ownDir, registered)) {
    case Installation::NotInstalled:
        ShowMessageBox(LoadText(IDS_NO_INSTALLATION), LoadText(IDS_NO_INSTALLATION_CAPTION), OkExclamation);
        return;
    case Installation::LogMissing:
        ShowMessageBox(LoadText(IDS_UNINSTALL_FILE_MISSING), LoadText(IDS_UNINSTALL_FILE_MISSING_CAPTION),
                       OkExclamation);
        return;
    case Installation::Found:
        break;
    }
    // The page stands behind the confirmation box.
    HWND background = MainWindow() != nullptr ? MainWindow()->Handle() : nullptr;
    UninstallPage page(background);
    SetupPrompts prompts(background);
    // What this Setup registered the file types with: its own manifest.
    InstallPlan manifest;
    ResourceStream manifestText(Str("TXT"), IDR_MANIFEST);
    manifest.Parse(manifestText);
    UninstallRun run(plan, manifest, options, registered, prompts, page);
    run.UninstallWithProgress();
}
