#pragma once

#include "core/DynArray.h"
#include "core/Str.h"

class InstallTree;

// A running program file cannot be deleted. ScheduleSelfRemoval writes a
// small batch, "_DELETOR.BAT" in the Windows directory, and starts it
// hidden: it retries deleting the program until the program has ended,
// then removes the program's directory when asked (rd only removes an
// empty one) and deletes itself. Before it starts the batch it also asks
// the system to delete the program, the batch and the directory (when
// asked, and empty by then) at its next start (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT), for a batch that dies with the program.
//
// True when there was nothing to remove or the batch was started; false
// when this process already made an attempt (one per process, failed or
// not), or writing or starting the batch failed.
//
// foldersAbove: with removeDirectory, the folders above the program's
// directory to remove after it, each when empty, nearest first.
bool ScheduleSelfRemoval(const Str& path, bool removeDirectory,
                         const DynArray<Str>& foldersAbove = DynArray<Str>());

// Deletes the log and the uninstaller (logName, uninstallerName, directly in
// the install directory), the two files that let an uninstall cut short be
// run again and finished: so they go last, after everything else. The
// running uninstaller is handed to ScheduleSelfRemoval, which also removes
// the install directory once the program has ended (never when it is a
// link, whose target the batch's del would delete), before the log goes:
// from the log's deletion on, the next start's removal of the program and
// its folder is asked for, so that a cut at any moment of the end is set
// right by a restart. logAtNextStart: the log is not deleted now but at the
// next start, after what was asked for before this call and before the
// program and its folder (files a program held, which the log names); an
// uninstaller that runs from elsewhere then asks for the folder and the
// folders above itself, as the batch's requests would.
// foldersAbove: as ScheduleSelfRemoval's, removed after the install
// directory.
void RemoveUninstallRecord(const InstallTree& tree, const Str& logName, const Str& uninstallerName,
                           bool logAtNextStart, const DynArray<Str>& foldersAbove);
