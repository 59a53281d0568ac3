#pragma once

#include <stdint.h>

#include "core/Str.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"

class DiskAccess;

// The component choices' rules over the plan's entries (core/Product.h
// names the paths they look at). They are the one statement of what an
// install with given choices copies and links.

// Whether the choices leave out a plan directory: the media folder without
// the media files, the database folder without the example database.
bool SkipsDirectory(const InstallOptions& options, const Str& entry);
// Whether the choices leave out a file: those two folders' files, and each
// clip without its own choice.
bool SkipsFile(const InstallOptions& options, const Str& path);
// Whether the choices leave out a shortcut: the engine's links that pass
// arguments (the real-time clip's) without that clip, the MPEG clip's links
// without it.
bool SkipsLink(const InstallOptions& options, const LinkEntry& link);

// The bytes the choices need: the common files plus each chosen component.
int64_t SelectedTotal(const InstallOptions& options);

// Measures what each size group of the plan needs on the disk into
// options.componentSizes (replacing what it held), reading the sources
// below setupDir through disk: a plain file counts its length, a packed one
// the decoded length its member's header states (what the copy writes, not
// what the archive stores), setupDir's Setup program (copied as the
// uninstaller) counts for Common. A source that cannot be opened or
// measured counts 0 bytes.
void MeasureComponentSizes(const InstallPlan& plan, const Str& setupDir, DiskAccess& disk, InstallOptions& options);

// By how many characters (UTF-16) the longest path an install of the whole
// plan into installDir makes passes Windows' limits (system/PathRules): every
// file with MaxPathLength, "Uninstall.log" and "Uninstall.exe" too, each by
// the name a later run over the installation keeps it aside under (with
// PRODUCT_KEPT_SUFFIX), and installDir and every directory with
// MaxDirectoryLength; 0 when all fit.
// The whole plan, whatever the choices: the choices come later in the
// wizard, and a folder that fits them all fits every choice.
int InstallPathExcess(const InstallPlan& plan, const Str& installDir);

// The same for the Start Menu shortcuts (the plan's links that are not on
// the desktop, each a ".LNK" or ".PIF" file) in the menu folder below
// programsFolder, the folder itself with MaxDirectoryLength; menuFolder
// empty puts them into programsFolder.
int MenuPathExcess(const InstallPlan& plan, const Str& programsFolder, const Str& menuFolder);
