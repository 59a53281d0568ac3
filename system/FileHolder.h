#pragma once

#include "core/Str.h"

// The program that holds a file open, as the system's Restart Manager
// (rstrtmgr.dll, loaded when there) names it: its window title or product
// name. False, with name untouched, when the system names none: no Restart
// Manager, a file no program holds, or a Restart Manager that lists no
// process (Wine's, which answers every question with an empty list).
bool ProgramHoldingFile(const Str& path, Str& name);
