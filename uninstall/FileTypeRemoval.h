#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "manifest/InstallPlan.h"

// Removes the file types that the log names (EXT lines: the extension
// alone), each as far as it is still the type this Setup registered for it.
// What was registered (the opener, the icon) comes from registered, the
// manifest of this Setup, which is the one that installed, with the paths
// made absolute in installDir as the install made them; the registry layer
// then keeps a class that no longer holds that type. A logged extension
// that the manifest does not register is left alone: the log is outside
// input.
void RemoveFileTypes(const DynArray<ExtEntry>& logged, const DynArray<ExtEntry>& registered, const Str& installDir);
