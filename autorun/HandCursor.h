#pragma once

#include <windows.h>

// A copy of the cursor resource id of the program or library at path, which
// is opened as data only: none of its code runs, not even its entry point.
// The copy belongs to the caller and outlives the file. Null when the file
// or the cursor is missing.
HCURSOR CopyProgramCursor(const char* path, int id);

// The links' hand cursor, one for the whole process, loaded at the first
// call: the pointing hand of the system's help program, else the system's
// own hand; null only when the system has neither (the arrow serves then).
HCURSOR HandCursor();
