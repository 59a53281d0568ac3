#pragma once

#include <stdint.h>

#include "core/Str.h"
#include "manifest/InstallPlan.h"

// What the user chose in the wizard, and what the choices need: the one set
// of options the install run reads. The uninstaller fills the two folders
// from the product's registry values.
struct InstallOptions {
    Str installDir;
    // Relative to the user's Programs folder.
    Str menuFolder;
    // Component choices, indexed by Component (Engine to MpegClip), 1 for
    // chosen: all but the example media files to begin with.
    unsigned char selected[ComponentCount - 1] = {1, 1, 0, 1, 1, 1};
    // Bytes each size group needs on the disk (MeasureComponentSizes),
    // indexed by Component.
    int64_t componentSizes[ComponentCount] = {};
    // Bytes the chosen components and the common files need.
    int64_t totalSize = 0;
    // Whether the wizard made the install directory, rather than the user
    // choosing a folder that was there (and may hold the user's files).
    bool installDirCreated = false;
    // How many folders above the install directory the wizard made for it,
    // the nearest first ("C:\\Brenlo Apps" for "C:\\Brenlo Apps\\Quorvex" when
    // neither was there); never one that was there before.
    int foldersMadeAbove = 0;
};
