#pragma once

#include "core/DynArray.h"
#include "core/Str.h"

// The one walk of the install directory for the files left after the logged
// ones are gone (the user's documents, files the product made, files that
// failed to delete), depth first in the order the system returns the
// entries: with a list it appends each file's path relative to base,
// without one it deletes the file. The uninstaller and its log at the top
// are skipped (exactly their names): the uninstall removes them itself,
// last. Directories are neither listed nor deleted. Every entry is judged
// by what it reaches (IsEntryInside against base's final path): links
// (junctions, symbolic links, a host's symlinks under Wine, file links
// included) are neither entered, listed nor deleted, so nothing outside the
// install directory is ever touched. base ends with a backslash; relative
// is empty or ends with one.
void ScanInstallDirectory(const Str& base, const Str& relative, DynArray<Str>* list);
