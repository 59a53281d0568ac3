// The uninstall role: find the installation, read its log back, confirm,
// and remove it in four steps, ticking the progress page after each.
#include "setup/SetupApp.h"

#include "setup/MessageBox.h"
#include "setup/UninstallPage.h"
#include "setup/resources/Resource.h"
#include "streams/FileStream.h"
#include "system/FileTypes.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "system/Shortcuts.h"
#include "uninstall/LogPaths.h"
#include "uninstall/SelfRemoval.h"
#include "uninstall/UnknownFilesDialog.h"
#include "win/FrameWindow.h"
#include "win/Text.h"

namespace {

Str Join(const Str& dir, const Str& name)
{
    return dir + Str("\\") + name;
}

}  // namespace

void SetupApp::RunUninstall()
{
    Str key = LoadText(IDS_PRODUCT_KEY);
    RegistryReadString(key + LoadText(IDS_VALUE_PATH), installDir, HKEY_LOCAL_MACHINE);
    if (installDir.IsEmpty()) {
        ShowMessageBox(LoadText(IDS_NO_INSTALLATION), LoadText(IDS_NO_INSTALLATION_CAPTION), OkExclamation);
        return;
    }
    FileStream log(Join(installDir, LoadText(IDS_UNINSTALL_LOG)));
    if (!plan.Parse(log, installDir)) {
        ShowMessageBox(LoadText(IDS_UNINSTALL_FILE_MISSING), LoadText(IDS_UNINSTALL_FILE_MISSING_CAPTION),
                       OkExclamation);
        return;
    }
    UninstallWithProgress();
}

bool SetupApp::UninstallWithProgress()
{
    UninstallPage page(MainWindow() != nullptr ? MainWindow()->Handle() : nullptr);
    if (ShowMessageBox(LoadText(IDS_CONFIRM_UNINSTALL), LoadText(IDS_CONFIRM_UNINSTALL_CAPTION), YesNoQuestion) ==
        ButtonNo)
        return false;
    RemoveInstalledFiles();
    page.Advance();
    RemoveShortcuts();
    page.Advance();
    RemoveRegistryEntries();
    page.Advance();
    RemoveInstalledDirectories();
    page.Advance();
    page.RunModalLoop();
    return true;
}

void SetupApp::RemoveInstalledFiles()
{
    // The log is outside input: an entry that would reach outside the
    // install directory is passed over, never deleted.
    for (int i = 0; i < plan.files.Count(); ++i) {
        const Str& path = plan.files[i].path;
        if (IsInsideInstallDir(path))
            RemoveFile(Join(installDir, path));
    }
    RemoveFile(Join(installDir, LoadText(IDS_UNINSTALL_LOG)));
    Str uninstaller = Join(installDir, LoadText(IDS_UNINSTALL_EXE));
    if (!RemoveFile(uninstaller))
        ScheduleSelfRemoval(uninstaller, true);
    UnknownFilesDialog leftovers(installDir, MainWindow() != nullptr ? MainWindow()->Handle() : nullptr);
    leftovers.DoModal();
}

void SetupApp::RemoveShortcuts()
{
    Str menu;
    RegistryReadString(LoadText(IDS_PRODUCT_KEY) + LoadText(IDS_VALUE_MENU), menu, HKEY_LOCAL_MACHINE);
    Str menuDir = Join(ProgramsFolder(), menu);
    const Str& desktopDir = DesktopFolder();
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        if (IsPlainLinkName(link.name))
            RemoveShortcut(Join(link.desktop ? desktopDir : menuDir, link.name), link.pif);
    }
    // A menu value that climbs out of the programs folder names no folder
    // of ours.
    if (menu.IsEmpty() || IsInsideInstallDir(menu))
        RemoveDirectoryChain(menuDir);
}

void SetupApp::RemoveRegistryEntries()
{
    Str key = LoadText(IDS_PRODUCT_KEY);
    for (int i = 0; i < plan.keys.Count(); ++i)
        RegistryDeleteValue(key + plan.keys[i], HKEY_LOCAL_MACHINE);
    for (int i = 0; i < plan.extensions.Count(); ++i)
        UnregisterFileType(plan.extensions[i].extension);
    UnregisterUninstallEntry(LoadText(IDS_APP_TITLE));
}

void SetupApp::RemoveInstalledDirectories()
{
    for (int i = 0; i < plan.directories.Count(); ++i) {
        const Str& entry = plan.directories[i];
        if (IsInsideInstallDir(entry))
            RemoveDirectoryChain(Join(installDir, entry));
    }
}
