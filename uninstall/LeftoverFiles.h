#pragma once

#include "core/DynArray.h"
#include "core/Str.h"

// The one walk of the install directory for the files left after the logged
// ones are gone (the user's documents, files the product made, files that
// failed to delete), depth first in the order the system returns the
// entries: with a list it appends each file's path relative to base,
// without one it deletes the file. The uninstaller at the top is skipped
// (exactly its name); directories are neither listed nor deleted, and links
// to other places (junctions, symbolic links) are not entered, so nothing
// outside the install directory is ever touched. base ends with a
// backslash; relative is empty or ends with one.
void ScanInstallDirectory(const Str& base, const Str& relative, DynArray<Str>* list);
