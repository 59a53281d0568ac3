/*
 * For each logged extension, looks up what the manifest registered and passes its opener and icon,
 * as absolute paths, to UnregisterFileType.
 */
#include "uninstall/FileTypeRemoval.h"

#include "system/FileTypes.h"
#include "system/Paths.h"

namespace {

// An empty name stays empty; joined, it would name the install directory instead of nothing.
Str InInstallDir(const Str& installDir, const Str& name)
{
    return name.IsEmpty() ? name : JoinPath(installDir, name);
}

// The result points into types, so it holds only while the array is unchanged.
const ExtEntry* Find(const DynArray<ExtEntry>& types, const Str& extension)
{
    for (int i = 0; i < types.Count(); ++i) {
        if (types[i].extension.EqualsNoCase(extension))
            return &types[i];
    }
    return nullptr;
}

}  // namespace

void RemoveFileTypes(const DynArray<ExtEntry>& logged, const DynArray<ExtEntry>& registered, const Str& installDir)
{
    for (int i = 0; i < logged.Count(); ++i) {
        const ExtEntry* type = Find(registered, logged[i].extension);
        if (type == nullptr)
            continue;
        UnregisterFileType(logged[i].extension, InInstallDir(installDir, type->opener),
                           InInstallDir(installDir, type->iconFile), type->iconIndex);
    }
}
