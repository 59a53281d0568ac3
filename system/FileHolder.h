#pragma once

#include "core/Str.h"

// The program that holds a file open, as the system's Restart Manager
// (rstrtmgr.dll, loaded when there) names it: its window title or product
// name. False, with name untouched, when the system names none: no Restart
// Manager, a file no program holds, or a Restart Manager that lists no
// process (Wine's, which answers every question with an empty list).
bool ProgramHoldingFile(const Str& path, Str& name);

// Whether a program holds the file open so that no other can write it (a
// running program's own file, a document open in its editor): the system
// refuses to open it for writing, with every other opener let in, for
// sharing. A reader that lets others write (as this program reads its
// sources) does not hold it. False for a file that is not there, or that
// is refused for another reason (read-only, a folder, no access). The file
// is neither changed nor kept open.
bool FileHeldOpen(const Str& path);
