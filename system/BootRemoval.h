#pragma once

#include "core/DynArray.h"
#include "core/Str.h"

// Deletions the system performs at its next start, before any program runs
// (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT, kept in the registry value
// PendingFileRenameOperations of the Session Manager). Both need the
// administrator's rights that Setup runs with.

// Asks the system to delete the file, or the directory if it is empty by
// then, at its next start; false when it refuses.
bool RemoveAtNextStart(const Str& path);

// Takes back every deletion at the next start asked for path (letter case
// ignored): an install into the folder an uninstall left to the next start
// keeps its new uninstaller, and the folder. Renames and other paths'
// deletions stay as they are.
void KeepAtNextStart(const Str& path);

// Takes back every deletion at the next start asked for directory or for
// any path inside it: an install into a folder whose uninstall was left to
// the next start (a file in use, its folders and the log) keeps everything
// it puts there, its new log among them. takenBack gets the paths whose
// deletion was taken back, in the order they were asked for, so that a run
// that fails can ask for them again.
void KeepAtNextStartWithin(const Str& directory, DynArray<Str>& takenBack);
