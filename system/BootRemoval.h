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

// Takes back every deletion at the next start asked for directory or for
// any path inside it (letter case ignored): an install into a folder whose
// uninstall was left to the next start (a file in use, its folders and the
// log) keeps everything it puts there, its new log among them. Renames and
// other paths' deletions stay as they are.
//
// The take-back is durable: before the system's list loses them, the paths
// are written to the file record (one a line, on the disk), together with
// those a run cut off before it ended left there (ReadTakenBack's); the list is read again
// just before it is written, so that what another program asked for
// meanwhile stays. takenBack gets them all, each once, in the order they
// were asked for: a run that fails asks for them again (AskAgainAtNextStart),
// one that succeeds forgets them (ForgetTakenBack), and a run cut off
// leaves them in record for the next run to do either. No file is written
// when nothing is taken back and record names none.
void KeepAtNextStartWithin(const Str& directory, const Str& record, DynArray<Str>& takenBack);

// Asks again for the deletion at the next start of each path of takenBack
// that is still there, in its order, then deletes record.
void AskAgainAtNextStart(const DynArray<Str>& takenBack, const Str& record);

// Deletes record: the install it was written for has made those paths its
// own.
void ForgetTakenBack(const Str& record);

// The paths record names that are still there, in its order, each once:
// directory itself and the entries of its own inside it (IsEntryInside's
// rule: not a link, nor reached through one), since the file is outside
// input; none when it cannot be read.
void ReadTakenBack(const Str& record, const Str& directory, DynArray<Str>& paths);
