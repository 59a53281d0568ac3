#include "uninstall/UninstallRun.h"

#include "core/Product.h"
#include "streams/FileStream.h"
#include "system/FileTypes.h"
#include "system/PathRules.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "system/Shortcuts.h"
#include "uninstall/FileTypeRemoval.h"
#include "uninstall/InstallTree.h"
#include "uninstall/SelfRemoval.h"

Installation FindInstallation(InstallPlan& plan, InstallOptions& options, const Str& ownDir)
{
    Str key(PRODUCT_KEY);
    RegistryReadString(key + PRODUCT_VALUE_PATH, options.installDir, HKEY_LOCAL_MACHINE);
    RegistryReadString(key + PRODUCT_VALUE_MENU, options.menuFolder, HKEY_LOCAL_MACHINE);
    // The values go last but for the log and the uninstaller (and an
    // install cut off in its copy has not written them yet): without them
    // the installation is the one whose log stands beside this program. A
    // drive's root is never an install directory.
    if (options.installDir.IsEmpty() && ownDir.Length() > 3 &&
        FileExists(JoinPath(ownDir, Str(PRODUCT_UNINSTALL_LOG))))
        options.installDir = ownDir;
    if (options.installDir.IsEmpty())
        return Installation::NotInstalled;
    FileStream log(JoinPath(options.installDir, Str(PRODUCT_UNINSTALL_LOG)));
    if (!plan.Parse(log))
        return Installation::LogMissing;
    return Installation::Found;
}

UninstallRun::UninstallRun(const InstallPlan& plan, const InstallPlan& manifest, const InstallOptions& options,
                           UninstallPrompts& prompts, UninstallProgress& progress)
    : plan(plan), manifest(manifest), options(options), prompts(prompts), progress(progress)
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
    // An entry that would reach outside the install directory, by its text
    // or through a link, is passed over.
    InstallTree tree(options.installDir);
    tree.RemoveFiles(plan.files);
    // What an install cut off while it copied the uninstaller left of it.
    tree.RemoveFile(Str(PRODUCT_UNINSTALL_PARTIAL));
    prompts.OfferLeftoverFiles(options.installDir, plan);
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
        RemoveDirectoryChain(menuDir, ProgramsFolder());
}

void UninstallRun::RemoveRegistryEntries()
{
    RemoveFileTypes(plan.extensions, manifest.extensions, options.installDir);
}

void UninstallRun::RemoveInstalledDirectories()
{
    InstallTree tree(options.installDir);
    for (int i = 0; i < plan.directories.Count(); ++i)
        tree.RemoveEmptyDirectories(plan.directories[i]);
    // The folders the install made before it wrote a file into them (an
    // install cut off in its copy).
    for (int i = 0; i < plan.createdDirectories.Count(); ++i) {
        if (plan.createdDirectories[i] != InstallDirEntry)
            tree.RemoveEmptyDirectories(plan.createdDirectories[i]);
    }
    RemoveInstallationRecord();
    RemoveUninstallRecord(tree, Str(PRODUCT_UNINSTALL_LOG), Str(PRODUCT_UNINSTALL_EXE));
    tree.RemoveTop();
}

void UninstallRun::RemoveInstallationRecord()
{
    Str key(PRODUCT_KEY);
    for (int i = 0; i < plan.keys.Count(); ++i)
        RegistryDeleteValue(key + plan.keys[i], HKEY_LOCAL_MACHINE);
    UnregisterUninstallEntry(Str(PRODUCT_TITLE));
}
