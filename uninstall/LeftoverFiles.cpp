#include "uninstall/LeftoverFiles.h"

#include <windows.h>

#include "core/Product.h"
#include "system/Handles.h"
#include "system/Paths.h"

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

}  // namespace

void ScanInstallDirectory(const Str& base, const Str& relative, DynArray<Str>* list)
{
    Str top = base;
    top.TrimRight("\\");
    Str rootFinal;
    if (FinalPathName(top, rootFinal))
        Walk(base, relative, list, rootFinal);
}
