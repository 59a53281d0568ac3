#pragma once

#include "install/InstallOptions.h"
#include "system/FileTypes.h"

// The product's entry in the list of installed software for an install
// with these options, dated today (the local date): the command quoted,
// the product's icon (the first of the uninstaller, a copy of Setup), the
// release's version, the maker, the install directory, and the chosen
// components' size as the wizard counts it, in KiB rounded up. Settings
// offers neither Modify nor Repair: Setup is run again from the CD for both.
UninstallEntry ProductUninstallEntry(const InstallOptions& options);

// The release's version, which the entry names (make cd VERSION=...).
Str ProductVersion();
