#include "uninstall/UninstallRun.h"

#include "core/Product.h"
#include "streams/FileStream.h"
#include "system/FileTypes.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "system/Shortcuts.h"
#include "uninstall/LogPaths.h"
#include "uninstall/SelfRemoval.h"

Installation FindInstallation(InstallPlan& plan, InstallOptions& options)
{
    Str key(PRODUCT_KEY);
    RegistryReadString(key + PRODUCT_VALUE_PATH, options.installDir, HKEY_LOCAL_MACHINE);
    if (options.installDir.IsEmpty())
        return Installation::NotInstalled;
    RegistryReadString(key + PRODUCT_VALUE_MENU, options.menuFolder, HKEY_LOCAL_MACHINE);
    FileStream log(JoinPath(options.installDir, Str(PRODUCT_UNINSTALL_LOG)));
    if (!plan.Parse(log))
        return Installation::LogMissing;
    return Installation::Found;
}

UninstallRun::UninstallRun(const InstallPlan& plan, const InstallOptions& options, UninstallPrompts& prompts,
                           UninstallProgress& progress)
    : plan(plan), options(options), prompts(prompts), progress(progress)
{
}

bool UninstallRun::UninstallWithProgress()
{
    if (!prompts.ConfirmUninstall())
        return false;
    RemoveInstalledFiles();
    progress.StepDone();
    RemoveShortcuts();
    progress.StepDone();
    RemoveRegistryEntries();
    progress.StepDone();
    RemoveInstalledDirectories();
    progress.StepDone();
    progress.Finish();
    return true;
}

void UninstallRun::RemoveInstalledFiles()
{
    const Str& installDir = options.installDir;
    for (int i = 0; i < plan.files.Count(); ++i) {
        const Str& path = plan.files[i].path;
        if (IsInsideInstallDir(path))
            RemoveFile(JoinPath(installDir, path));
    }
    RemoveFile(JoinPath(installDir, Str(PRODUCT_UNINSTALL_LOG)));
    Str uninstaller = JoinPath(installDir, Str(PRODUCT_UNINSTALL_EXE));
    if (!RemoveFile(uninstaller))
        ScheduleSelfRemoval(uninstaller, true);
    prompts.OfferLeftoverFiles(installDir);
}

void UninstallRun::RemoveShortcuts()
{
    const Str& menu = options.menuFolder;
    Str menuDir = JoinPath(ProgramsFolder(), menu);
    const Str& desktopDir = DesktopFolder();
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        if (IsPlainLinkName(link.name))
            RemoveShortcut(JoinPath(link.desktop ? desktopDir : menuDir, link.name), link.pif);
    }
    // A menu value that climbs out of the programs folder names no folder
    // of ours.
    if (menu.IsEmpty() || IsInsideInstallDir(menu))
        RemoveDirectoryChain(menuDir);
}

void UninstallRun::RemoveRegistryEntries()
{
    Str key(PRODUCT_KEY);
    for (int i = 0; i < plan.keys.Count(); ++i)
        RegistryDeleteValue(key + plan.keys[i], HKEY_LOCAL_MACHINE);
    for (int i = 0; i < plan.extensions.Count(); ++i)
        UnregisterFileType(plan.extensions[i].extension);
    UnregisterUninstallEntry(Str(PRODUCT_TITLE));
}

void UninstallRun::RemoveInstalledDirectories()
{
    for (int i = 0; i < plan.directories.Count(); ++i) {
        const Str& entry = plan.directories[i];
        if (IsInsideInstallDir(entry))
            RemoveDirectoryChain(JoinPath(options.installDir, entry));
    }
}
