#include "uninstall/InstallTree.h"

#include "manifest/InstallPlan.h"
#include "system/PathRules.h"
#include "system/Paths.h"

InstallTree::InstallTree(const Str& installDir) : dir(installDir)
{
    FinalPathName(installDir, final);
}

Str InstallTree::Path(const Str& relative) const
{
    return JoinPath(dir, relative);
}

bool InstallTree::Holds(const Str& relative) const
{
    return IsInsideInstallDir(relative) && IsEntryInside(Path(relative), final);
}

bool InstallTree::RemoveFile(const Str& relative) const
{
    return IsInsideInstallDir(relative) && RemoveFileInside(Path(relative), final);
}

void InstallTree::RemoveEmptyDirectories(const Str& relative) const
{
    if (IsInsideInstallDir(relative))
        RemoveDirectoryChain(Path(relative), dir);
}

void InstallTree::RemoveTop() const
{
    // Judged from the directory above: the install directory must be an
    // entry of its own there, not a link to where the files really are.
    Str parent;
    PathDirectory(dir, parent);
    RemoveDirectoryChain(dir, parent);
}
