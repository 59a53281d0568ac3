#include "uninstall/LeftoverFiles.h"

#include <windows.h>

#include "core/Product.h"
#include "manifest/InstallPlan.h"
#include "system/Handles.h"
#include "system/PathRules.h"
#include "system/Paths.h"
#include "uninstall/InstallTree.h"

namespace {

// What the uninstaller itself needs until its last step: the walk never
// lists or deletes them.
bool IsUninstallerOwn(const Str& relative)
{
    return relative == PRODUCT_UNINSTALL_EXE || relative == PRODUCT_UNINSTALL_LOG;
}

void Walk(const Str& base, const Str& relative, DynArray<Str>* list, const Str& rootFinal)
{
    WIN32_FIND_DATAA found;
    HANDLE first = FindFirstFileA((base + relative + Str("*.*")).CStr(), &found);
    FindHandle search(first);
    if (!search)
        return;
    do {
        Str name(found.cFileName);
        if (name == "." || name == "..")
            continue;
        Str path = relative + name;
        // A link is neither entered nor listed: what it leads to is not the
        // install directory's, and deleting it would delete its target.
        if (!IsEntryInside(base + path, rootFinal))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Walk(base, path + Str("\\"), list, rootFinal);
            continue;
        }
        if (IsUninstallerOwn(path))
            continue;
        if (list != nullptr)
            list->Append(path);
        else
            RemoveFileInside(base + path, rootFinal);
    } while (FindNextFileA(first, &found));
}

// A folder to walk: its path relative to the install directory (empty, or
// ending with a backslash) and its final path.
struct WalkRoot {
    Str relative;
    Str final;
};

// The folder a DIR value names, when it passes the rules every log entry
// passes (InstallTree::Holds).
bool RootOf(const InstallTree& tree, const Str& rootFinal, const Str& value, WalkRoot& root)
{
    if (value == InstallDirEntry) {
        root.relative = Str();
        root.final = rootFinal;
        return true;
    }
    Str relative = value;
    relative.TrimRight("\\");
    if (!tree.Holds(relative) || !FinalPathName(tree.Path(relative), root.final))
        return false;
    root.relative = relative + Str("\\");
    return true;
}

// Whether roots[i] lies in another root that is walked: one that holds it,
// or the same folder named earlier.
bool IsCovered(const DynArray<WalkRoot>& roots, int i)
{
    for (int j = 0; j < roots.Count(); ++j) {
        if (j == i || !IsPathAtOrBelow(roots[i].final, roots[j].final))
            continue;
        if (!roots[i].final.EqualsNoCase(roots[j].final) || j < i)
            return true;
    }
    return false;
}

}  // namespace

void ScanLeftoverFiles(const Str& installDir, const DynArray<Str>& createdDirectories, DynArray<Str>* list)
{
    Str rootFinal;
    if (!FinalPathName(installDir, rootFinal))
        return;
    InstallTree tree(installDir);
    DynArray<WalkRoot> roots;
    for (int i = 0; i < createdDirectories.Count(); ++i) {
        WalkRoot root;
        if (RootOf(tree, rootFinal, createdDirectories[i], root))
            roots.Append(root);
    }
    Str base = installDir + Str("\\");
    for (int i = 0; i < roots.Count(); ++i) {
        if (!IsCovered(roots, i))
            Walk(base, roots[i].relative, list, rootFinal);
    }
}
