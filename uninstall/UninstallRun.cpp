#include "uninstall/UninstallRun.h"

#include <windows.h>

#include "core/Product.h"
#include "streams/FileStream.h"
#include "system/BootRemoval.h"
#include "system/FileTypes.h"
#include "system/PathRules.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "system/Shortcuts.h"
#include "uninstall/FileTypeRemoval.h"
#include "uninstall/InstallTree.h"
#include "uninstall/SelfRemoval.h"

namespace {

// Whether two folder paths reach the same folder: by their text, or by
// their final paths (another spelling, a short form).
bool SameFolder(const Str& a, const Str& b)
{
    if (a.EqualsNoCase(b))
        return true;
    Str finalA;
    Str finalB;
    return FinalPathName(a, finalA) && FinalPathName(b, finalB) && finalA.EqualsNoCase(finalB);
}

// Whether menu names a folder below the Programs folder: a value or a
// record that climbs out of it names no folder of ours.
bool IsMenuFolder(const Str& menu)
{
    return menu.IsEmpty() || IsInsideInstallDir(menu);
}

}  // namespace

Installation FindInstallation(InstallPlan& plan, InstallOptions& options, const Str& ownDir, bool& registered)
{
    Str key(PRODUCT_KEY);
    Str registeredDir;
    RegistryReadString(key + PRODUCT_VALUE_PATH, registeredDir, HKEY_LOCAL_MACHINE);
    // The log beside this program is the installation it was copied for,
    // whatever PATH says: an earlier installation's uninstaller in another
    // folder than the one installed since, or an install into another
    // folder cut off before its values, both stand beside their own log.
    // A drive's root is never an install directory.
    if (ownDir.Length() > 3 && FileExists(JoinPath(ownDir, Str(PRODUCT_UNINSTALL_LOG))))
        options.installDir = ownDir;
    else
        options.installDir = registeredDir;
    if (options.installDir.IsEmpty())
        return Installation::NotInstalled;
    registered = registeredDir.IsEmpty() || SameFolder(registeredDir, options.installDir);
    if (registered)
        RegistryReadString(key + PRODUCT_VALUE_MENU, options.menuFolder, HKEY_LOCAL_MACHINE);
    FileStream log(JoinPath(options.installDir, Str(PRODUCT_UNINSTALL_LOG)));
    if (!plan.Parse(log))
        return Installation::LogMissing;
    return Installation::Found;
}

UninstallRun::UninstallRun(const InstallPlan& plan, const InstallPlan& manifest, const InstallOptions& options,
                           bool registered, UninstallPrompts& prompts, UninstallProgress& progress)
    : plan(plan), manifest(manifest), options(options), registered(registered), prompts(prompts), progress(progress)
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
    progress.Finish(End());
    return true;
}

UninstallEnd UninstallRun::End() const
{
    if (filesKept)
        return UninstallEnd::FilesKept;
    return heldFiles.Count() > 0 ? UninstallEnd::AtNextStart : UninstallEnd::Done;
}

void UninstallRun::RemoveInstalledFiles()
{
    // An entry that would reach outside the install directory, by its text
    // or through a link, is passed over.
    InstallTree tree(options.installDir);
    tree.RemoveFiles(plan.files);
    // What an install cut off while it copied the uninstaller or wrote its
    // log beside the earlier one left of them, and what a run over an earlier installation, cut off, kept of that
    // one's log and uninstaller.
    tree.RemoveFile(Str(PRODUCT_UNINSTALL_PARTIAL));
    tree.RemoveFile(Str(PRODUCT_LOG_PARTIAL));
    tree.RemoveFile(Str(PRODUCT_UNINSTALL_LOG PRODUCT_KEPT_SUFFIX));
    tree.RemoveFile(Str(PRODUCT_UNINSTALL_EXE PRODUCT_KEPT_SUFFIX));
    SettleFilesLeft(tree);
    // What is left of those is the uninstall's, never the user's to be
    // offered.
    DynArray<Str> takenBackLeft;
    FinishTakenBack(tree, takenBackLeft);
    if (takenBackLeft.Count() == 0) {
        prompts.OfferLeftoverFiles(options.installDir, plan);
        return;
    }
    // The walk reads the folders and the files of the log.
    InstallPlan withLeft;
    for (int i = 0; i < plan.createdDirectories.Count(); ++i)
        withLeft.createdDirectories.Append(plan.createdDirectories[i]);
    for (int i = 0; i < plan.files.Count(); ++i)
        withLeft.files.Append(plan.files[i]);
    for (int i = 0; i < takenBackLeft.Count(); ++i) {
        FileEntry left;
        left.path = takenBackLeft[i];
        withLeft.files.Append(left);
    }
    prompts.OfferLeftoverFiles(options.installDir, withLeft);
}

namespace {

enum class Deletion { Gone, Refused, Stays };

// By its attributes, not by opening it: a program can hold a file open for
// itself alone.
bool IsOnDisk(const Str& path)
{
    return GetFileAttributesA(path.CStr()) != INVALID_FILE_ATTRIBUTES;
}

bool IsUninstallerOwnName(const Str& relative)
{
    return relative.EqualsNoCase(Str(PRODUCT_UNINSTALL_EXE)) || relative.EqualsNoCase(Str(PRODUCT_UNINSTALL_LOG));
}

bool IsLoggedFile(const InstallPlan& plan, const Str& relative)
{
    for (int i = 0; i < plan.files.Count(); ++i) {
        if (plan.files[i].path.EqualsNoCase(relative))
            return true;
    }
    return false;
}

// A FILE record that names a folder (a damaged log: a line a power cut
// ended at a folder's name, or at a NUL after it), or nothing at all, is
// not a file of ours: no deletion of it can succeed, and no program holds
// it.
bool NamesFolder(const InstallTree& tree, const Str& relative)
{
    if (relative.IsEmpty())
        return true;
    DWORD attributes = GetFileAttributesA(tree.Path(relative).CStr());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// One more deletion of a file the log names, the read-only attribute
// cleared first: a product file the user or the product marked read-only
// is still the product's. Refused when the system refused it for a reason
// a restart ends (a program holds the file); Stays when it refused it
// otherwise, or reported it done while the file stays (Wine does so for a
// file the host's file system will not unlink).
Deletion DeleteAgain(const InstallTree& tree, const Str& relative)
{
    Str path = tree.Path(relative);
    DWORD attributes = GetFileAttributesA(path.CStr());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path.CStr(), attributes & ~FILE_ATTRIBUTE_READONLY);
    bool deleted = tree.RemoveFile(relative);
    DWORD error = GetLastError();
    attributes = GetFileAttributesA(path.CStr());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Deletion::Gone;
    bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    if (deleted || !held || (attributes & FILE_ATTRIBUTE_READONLY))
        return Deletion::Stays;
    return Deletion::Refused;
}

}  // namespace

void UninstallRun::SettleFilesLeft(const InstallTree& tree)
{
    for (int i = 0; i < plan.files.Count(); ++i) {
        const Str& relative = plan.files[i].path;
        // Gone (one look at the disk, as for almost every file), or passed
        // over by the first pass: its text or what it reaches is not ours,
        // or it is no file.
        if (!IsOnDisk(tree.Path(relative)) || !tree.Holds(relative) || NamesFolder(tree, relative))
            continue;
        Deletion deletion = DeleteAgain(tree, relative);
        while (deletion != Deletion::Gone && prompts.AskRetryDelete(tree.Path(relative)))
            deletion = DeleteAgain(tree, relative);
        if (deletion == Deletion::Refused)
            heldFiles.Append(relative);
        else if (deletion == Deletion::Stays)
            filesKept = true;
    }
}

void UninstallRun::HandHeldFilesToNextStart(const InstallTree& tree) const
{
    for (int i = 0; i < heldFiles.Count(); ++i) {
        RemoveAtNextStart(tree.Path(heldFiles[i]));
        // Its folders, deepest first; each goes only if empty by then. The
        // install directory itself goes with the uninstaller's.
        Str folder = heldFiles[i];
        for (;;) {
            Str parent;
            PathDirectory(folder, parent);
            if (parent.IsEmpty() || parent == folder)
                break;
            RemoveAtNextStart(tree.Path(parent));
            folder = parent;
        }
    }
}

void UninstallRun::RemoveShortcuts()
{
    // The shortcuts' names are the product's: the registered installation
    // made the same ones since, pointing at its own files.
    if (!registered)
        return;
    // Each shortcut in the folder its record names (an install over an
    // earlier one with another Start Menu folder carries the earlier
    // folder's records), or, for a log that names none, the MENU value's.
    DynArray<Str> folders;
    folders.Append(options.menuFolder);
    const Str& desktopDir = DesktopFolder();
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        const Str& menu = link.menuFolderKnown ? link.menuFolder : options.menuFolder;
        if (!IsPlainLinkName(link.name) || (!link.desktop && !IsMenuFolder(menu)))
            continue;
        RemoveShortcut(JoinPath(link.desktop ? desktopDir : JoinPath(ProgramsFolder(), menu), link.name), link.pif);
        bool seen = false;
        for (int f = 0; f < folders.Count() && !seen; ++f)
            seen = folders[f].EqualsNoCase(menu);
        if (!link.desktop && !seen)
            folders.Append(menu);
    }
    for (int f = 0; f < folders.Count(); ++f) {
        if (IsMenuFolder(folders[f]))
            RemoveDirectoryChain(JoinPath(ProgramsFolder(), folders[f]), ProgramsFolder());
    }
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
    for (int i = 0; i < takenBackFolders.Count(); ++i)
        tree.RemoveEmptyDirectories(takenBackFolders[i]);
    // A FILE record of a damaged log that names a folder: the folder goes
    // with the folders, when empty.
    for (int i = 0; i < plan.files.Count(); ++i) {
        const Str& relative = plan.files[i].path;
        if (!relative.IsEmpty() && NamesFolder(tree, relative))
            tree.RemoveEmptyDirectories(relative);
    }
    // A file that stays keeps the record that names it.
    if (filesKept)
        return;
    RemoveInstallationRecord();
    if (heldFiles.Count() > 0)
        HandHeldFilesToNextStart(tree);
    DynArray<Str> above;
    FoldersMadeAbove(above);
    RemoveUninstallRecord(tree, Str(PRODUCT_UNINSTALL_LOG), Str(PRODUCT_UNINSTALL_EXE), heldFiles.Count() > 0,
                          above);
    tree.RemoveTop();
    // Here when the uninstaller runs from elsewhere; the batch's otherwise,
    // once the install directory has gone.
    if (above.Count() > 0) {
        Str stop;
        PathDirectory(above[above.Count() - 1], stop);
        RemoveDirectoryChain(above[0], stop);
    }
}

void UninstallRun::FinishTakenBack(const InstallTree& tree, DynArray<Str>& left)
{
    // An install cut off after it took back the next start's deletions in
    // this folder (an earlier uninstall's, left to the restart) wrote them
    // down: their files go now, or with the held files when a program
    // holds them; their folders go with the folders.
    Str record = tree.Path(Str(PRODUCT_TAKEN_BACK_LIST));
    DynArray<Str> takenBack;
    ReadTakenBack(record, tree.Directory(), takenBack);
    int inside = tree.Directory().Length() + 1;
    for (int i = 0; i < takenBack.Count(); ++i) {
        const Str& path = takenBack[i];
        if (path.EqualsNoCase(tree.Directory()))
            continue;
        Str relative = path.Mid(inside, path.Length() - inside);
        // The log's own files, the log and the uninstaller are the other
        // steps' to remove: the uninstaller runs, and the log goes last.
        if (IsUninstallerOwnName(relative) || IsLoggedFile(plan, relative))
            continue;
        DWORD attributes = GetFileAttributesA(path.CStr());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            takenBackFolders.Append(relative);
            continue;
        }
        if (DeleteFileA(path.CStr()) || !IsOnDisk(path))
            continue;
        heldFiles.Append(relative);
        left.Append(relative);
    }
    ForgetTakenBack(record);
}

void UninstallRun::FoldersMadeAbove(DynArray<Str>& folders) const
{
    // The log is outside input: the levels count up from the nearest
    // without a gap, and none is a drive's root, a link, or a folder of
    // the system's or the user's, whatever a value says.
    Str folder = options.installDir;
    for (int level = 1; RecordsFolderAbove(level); ++level) {
        Str parent;
        PathDirectory(folder, parent);
        if (parent.Length() <= 3 || parent == folder || IsLink(parent) ||
            ProtectedFolderFault(parent, Str()) != PathFault::None)
            return;
        folders.Append(parent);
        folder = parent;
    }
}

bool UninstallRun::RecordsFolderAbove(int level) const
{
    for (int i = 0; i < plan.createdDirectories.Count(); ++i) {
        if (FolderAboveLevel(plan.createdDirectories[i]) == level)
            return true;
    }
    return false;
}

void UninstallRun::RemoveInstallationRecord()
{
    if (!registered)
        return;
    Str key(PRODUCT_KEY);
    for (int i = 0; i < plan.keys.Count(); ++i)
        RegistryDeleteValue(key + plan.keys[i], HKEY_LOCAL_MACHINE);
    UnregisterUninstallEntry(Str(PRODUCT_TITLE));
}
