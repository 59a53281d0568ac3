#include "install/InstallRun.h"

#include <windows.h>

#include "core/Product.h"
#include "install/Components.h"
#include "install/InstallLog.h"
#include "install/ProductEntry.h"
#include "streams/FileStream.h"
#include "system/BootRemoval.h"
#include "system/FileTypes.h"
#include "system/FolderSecurity.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "system/Shortcuts.h"

namespace {

// The folders on the way to relative below installDir that do not exist
// yet, parents first.
void MissingFolders(const Str& installDir, const Str& relative, DynArray<Str>& missing)
{
    for (int i = 1; i <= relative.Length(); ++i) {
        if (i < relative.Length() && relative.CharAt(i) != '\\')
            continue;
        Str folder = relative.Left(i);
        if (!DirectoryExists(JoinPath(installDir, folder)))
            missing.Append(folder);
    }
}

}  // namespace

InstallRun::InstallRun(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir,
                       InstallPrompts& prompts, CopyProgress& progress)
    : plan(plan), options(options), setupDir(setupDir), prompts(prompts), progress(progress),
      logPath(JoinPath(options.installDir, Str(PRODUCT_UNINSTALL_LOG))),
      partialLogPath(JoinPath(options.installDir, Str(PRODUCT_LOG_PARTIAL))), stage(disk, prompts, progress)
{
    stage.SetLogPath(logPath);
}

bool InstallRun::RunInstall()
{
    // An uninstall of this folder may have left files in use, their
    // folders, its log, its program and the folder itself to the system's
    // next start: whatever this run puts there stays. A run that fails or
    // is cancelled asks for those deletions again, for what is still there
    // (the undo put back what was), so that the earlier uninstall is still
    // finished by the restart; one cut off leaves them written in the
    // folder for the next run, Setup's or the uninstaller's.
    Str record = JoinPath(options.installDir, Str(PRODUCT_TAKEN_BACK_LIST));
    DynArray<Str> pending;
    KeepAtNextStartWithin(options.installDir, record, pending);
    if (RunSteps()) {
        ForgetTakenBack(record);
        return true;
    }
    AskAgainAtNextStart(pending, record);
    return false;
}

bool InstallRun::RunSteps()
{
    // Write-ahead: each item's line reaches the file before the item is
    // made, and each step ends with the log on the disk, so that a run cut
    // off at any moment leaves a log naming everything it made. The
    // uninstall entry comes before anything outside the install directory,
    // and names an uninstaller that is whole: from then on its command
    // removes whatever the run made.
    //
    // An install over an earlier one replaces its log: the folders that one
    // made are still the installation's, though this run finds them there,
    // and so are its records. Until this run has succeeded the earlier
    // installation must be able to come back whole: its log is copied
    // aside, and the copy stage keeps aside every file it replaces. The new
    // log is written beside the earlier one and takes its name in one
    // rename once it names everything that one does: the name the
    // uninstaller and a later Setup read holds a whole record at every
    // moment.
    InstallPlan earlier;
    FileStream earlierLog(logPath);
    bool over = earlier.Parse(earlierLog);
    Str keptLog = logPath + PRODUCT_KEPT_SUFFIX;
    // An empty MENU is the programs folder itself, a missing one the folder
    // the wizard offers when it finds none, where an older Setup's
    // shortcuts went.
    Str menuValue = Str(PRODUCT_KEY) + PRODUCT_VALUE_MENU;
    Str earlierMenu(PRODUCT_DEFAULT_MENU_FOLDER);
    if (RegistryHasValue(menuValue, HKEY_LOCAL_MACHINE))
        RegistryReadString(menuValue, earlierMenu, HKEY_LOCAL_MACHINE);
    if (over) {
        stage.KeepReplacedFiles();
        while (!CopyWholeFile(logPath, keptLog)) {
            if (!prompts.AskRetry(InstallProblem::CannotCreate, keptLog)) {
                RemoveFile(keptLog);
                return false;
            }
        }
    }
    FileStream log(logPath, Buffering::WriteThrough);
    FileStream partialLog(partialLogPath, Buffering::WriteThrough);
    FileStream& first = over ? partialLog : log;
    // The log is a file the install creates like any other: its failure is
    // the "Cannot create" box, never an abort without a reason.
    while (!first.OpenWrite()) {
        if (!prompts.AskRetry(InstallProblem::CannotCreate, first.Path())) {
            Undo(log, over);
            return false;
        }
    }
    DynArray<Str> lines;
    LogHeaderLines(lines);
    if (options.installDirCreated)
        lines.Append(CreatedDirectoryLine(Str(InstallDirEntry)));
    for (int level = 1; level <= options.foldersMadeAbove; ++level)
        lines.Append(CreatedDirectoryLine(FolderAboveEntry(level)));
    for (int i = 0; i < earlier.createdDirectories.Count(); ++i)
        lines.Append(CreatedDirectoryLine(earlier.createdDirectories[i]));
    EarlierRecords(earlier, earlierMenu, lines);
    bool written = true;
    for (int i = 0; i < lines.Count() && written; ++i)
        written = LogLine(first, lines[i]);
    first.Sync();
    if (written && over) {
        partialLog.Close();
        written = PutLogInPlace(log);
    }
    if (!written || !CreateDirectories(log) || !CopyFiles(log)) {
        Undo(log, over);
        return false;
    }
    log.Sync();
    WriteRegistryAndTypes();
    log.Sync();
    CreateShortcuts();
    // From here the install has succeeded whatever the close reports: the
    // files, values and shortcuts are in place, and what stood aside for
    // the way back goes.
    log.Sync();
    log.Close();
    // A kept file a program holds (a running engine can be renamed, not
    // deleted) is the next start's to delete; the log names it already,
    // for an uninstall before then.
    DynArray<Str> held;
    stage.DiscardKeptFiles(held);
    for (int i = 0; i < held.Count(); ++i)
        RemoveAtNextStart(held[i]);
    if (over)
        RemoveFile(keptLog);
    return true;
}

bool InstallRun::PutLogInPlace(FileStream& log)
{
    while (!ReplaceFileWith(partialLogPath, logPath)) {
        if (!prompts.AskRetry(InstallProblem::CannotCreate, logPath))
            return false;
    }
    // Written on at its end from now on, under its own name.
    while (!log.OpenReadWrite() || !log.SeekFromEnd(0)) {
        log.Close();
        if (!prompts.AskRetry(InstallProblem::CannotCreate, logPath))
            return false;
    }
    return true;
}

bool InstallRun::LogLine(Stream& log, const Str& line)
{
    return WriteLogLine(log, line, [&] { return prompts.AskRetry(InstallProblem::ErrorWriting, logPath); });
}

void InstallRun::Undo(Stream& log, bool earlierKept)
{
    log.Close();
    RemoveFile(partialLogPath);
    // The folders before the log: the earlier log does not name them.
    RemoveCreatedDirectories(createdDirectories);
    // A log that cannot go back stays as this run left it: it names the
    // earlier installation's records too, which must never be left
    // without one.
    if (earlierKept)
        ReplaceFileWith(logPath + PRODUCT_KEPT_SUFFIX, logPath);
    else
        RemoveFile(logPath);
}

bool InstallRun::CreateDirectories(Stream& log)
{
    for (int i = 0; i < plan.directories.Count(); ++i) {
        const Str& entry = plan.directories[i];
        if (SkipsDirectory(options, entry))
            continue;
        // Only the folders this run makes are the installation's: one that
        // was there already may hold the user's files.
        DynArray<Str> missing;
        MissingFolders(options.installDir, entry, missing);
        for (int j = 0; j < missing.Count(); ++j) {
            if (!LogLine(log, CreatedDirectoryLine(missing[j])))
                return false;
        }
        Str path = JoinPath(options.installDir, entry);
        while (!CreateInstallDirectoryTree(path, &createdDirectories)) {
            if (!prompts.AskRetry(InstallProblem::DirectoryNotCreated, path))
                return false;
        }
    }
    return true;
}

bool InstallRun::CopyFiles(Stream& log)
{
    progress.Open();
    bool copied = stage.CopyUninstaller(setupDir, options.installDir);
    if (copied) {
        Str title(PRODUCT_TITLE);
        UninstallEntry previous;
        bool hadEntry = ReadUninstallEntry(title, previous);
        RegisterUninstallEntry(title, ProductUninstallEntry(options));
        copied = stage.CopyProductFiles(plan, options, setupDir, log);
        if (copied && !WriteRecords(log)) {
            stage.UndoProductFiles(plan, options, setupDir, plan.files.Count());
            copied = false;
        }
        // The stage's undo took the uninstaller away: its entry goes too,
        // and an earlier installation's comes back as it was.
        if (!copied) {
            UnregisterUninstallEntry(title);
            if (hadEntry)
                RegisterUninstallEntry(title, previous);
        }
    }
    progress.Close();
    return copied;
}

bool InstallRun::WriteRecords(Stream& log)
{
    for (int i = 0; i < plan.keys.Count(); ++i) {
        if (!LogLine(log, Str("KEY=") + plan.keys[i]))
            return false;
    }
    for (int i = 0; i < plan.extensions.Count(); ++i) {
        if (!LogLine(log, Str("EXT=") + plan.extensions[i].extension))
            return false;
    }
    // The folder the shortcuts go to, so that an uninstall after a later
    // install with another folder still finds these.
    if (!LogLine(log, MenuFolderLine(options.menuFolder)))
        return false;
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        if (!SkipsLink(options, link) && !LogLine(log, LinkLine(link)))
            return false;
    }
    return true;
}

void InstallRun::WriteRegistryAndTypes()
{
    const Str& installDir = options.installDir;
    Str key(PRODUCT_KEY);
    Str samples(options.selected[MediaFiles] != 0 ? product::MediaFolder : product::EditorFolder);
    Str database = options.selected[ExampleDatabase] != 0
                       ? JoinPath(JoinPath(installDir, Str(product::DatabaseFolder)), Str(product::DatabaseFile))
                       : Str();
    RegistryWriteString(key + PRODUCT_VALUE_PATH, installDir, HKEY_LOCAL_MACHINE);
    RegistryWriteString(key + PRODUCT_VALUE_MENU, options.menuFolder, HKEY_LOCAL_MACHINE);
    RegistryWriteString(key + PRODUCT_VALUE_BPATH, JoinPath(installDir, samples) + Str("\\"), HKEY_LOCAL_MACHINE);
    RegistryWriteString(key + PRODUCT_VALUE_DBP0, database, HKEY_LOCAL_MACHINE);

    for (int i = 0; i < plan.extensions.Count(); ++i) {
        ExtEntry type = plan.extensions[i];
        if (!type.opener.IsEmpty())
            type.opener = JoinPath(installDir, type.opener);
        if (!type.iconFile.IsEmpty())
            type.iconFile = JoinPath(installDir, type.iconFile);
        RegisterFileType(type.extension, type.description, type.opener, type.iconFile, type.iconIndex, Str("open"),
                         Str("&Open"), true);
    }
}

void InstallRun::CreateShortcuts()
{
    const Str& installDir = options.installDir;
    Str menuDir = JoinPath(ProgramsFolder(), options.menuFolder);
    CreateDirectoryTree(menuDir);
    const Str& desktopDir = DesktopFolder();
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& link = plan.links[i];
        if (SkipsLink(options, link))
            continue;
        Str arguments = ExpandLinkArguments(link.arguments, installDir);
        Str folder = link.desktop ? desktopDir : menuDir;
        Str target = JoinPath(installDir, link.target);
        Str icon = JoinPath(installDir, link.icon.IsEmpty() ? link.target : link.icon);
        CreateShortcut(JoinPath(folder, link.name), link.pif, target, nullptr, &arguments, &icon, link.iconIndex,
                       nullptr, 0, 0);
    }
}
