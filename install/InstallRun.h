#pragma once

#include "core/Str.h"
#include "install/CopyStage.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"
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
    bool CopyFiles(Stream& log);
    void WriteRegistryAndTypes(Stream& log);
    void CreateShortcuts(Stream& log);

private:
    const InstallPlan& plan;
    const InstallOptions& options;
    Str setupDir;
    InstallPrompts& prompts;
    CopyProgress& progress;
    RealDisk disk;
    // The plan's directories this run made: the undo removes those and none
    // that was there before.
    DynArray<Str> createdDirectories;
};
