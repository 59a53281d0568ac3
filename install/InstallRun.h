#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "install/CopyStage.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"
#include "streams/FileStream.h"
#include "streams/Stream.h"

// The install run: the log, the directories, the copy stage, and the
// registry, file-type and shortcut steps, with the undo of everything done
// before a failure up to the end of the copy. The user is asked and shown
// things only through prompts and progress.
class InstallRun {
public:
    // setupDir: the directory holding Setup, the plain files and the
    // package archive, without a trailing backslash.
    InstallRun(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir, InstallPrompts& prompts,
               CopyProgress& progress);

    // True when the whole install succeeded, false when it was cancelled or
    // failed and undone.
    bool RunInstall();
    // Creates the plan's directories, each folder's DIR line in the log
    // before the folder is made.
    bool CreateDirectories(Stream& log);
    // The copy stage, the uninstall entry, and the records of the steps
    // after it: false when it failed or was cancelled, undone.
    bool CopyFiles(Stream& log);
    // The KEY, EXT, MENU and LINK lines of the two steps after the copy,
    // all written before either step makes anything: a line that cannot be
    // written stops the run while the copy's undo still undoes all of it.
    bool WriteRecords(Stream& log);
    void WriteRegistryAndTypes();
    void CreateShortcuts();

private:
    // The install itself, once the deletions at the next start inside the
    // install directory are taken back.
    bool RunSteps();
    // Writes line to the log, asking about the log while it does not go.
    bool LogLine(Stream& log, const Str& line);
    // Over an earlier installation: puts the new log, written whole up to
    // the earlier records, in place of the earlier one in one rename, and
    // opens it as log at its end. False after Cancel.
    bool PutLogInPlace(FileStream& log);
    // Takes back what the run made up to the end of the copy; earlierKept:
    // the earlier installation's log stands aside, and comes back.
    void Undo(Stream& log, bool earlierKept);

    const InstallPlan& plan;
    const InstallOptions& options;
    Str setupDir;
    InstallPrompts& prompts;
    CopyProgress& progress;
    Str logPath;
    Str partialLogPath;
    RealDisk disk;
    CopyStage stage;
    // The plan's directories this run made: the undo removes those and none
    // that was there before.
    DynArray<Str> createdDirectories;
};
