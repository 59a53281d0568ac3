#include "uninstall/LeftoverFiles.h"

#include <windows.h>

#include "core/Product.h"
#include "system/Handles.h"

void ScanInstallDirectory(const Str& base, const Str& relative, DynArray<Str>* list)
{
    WIN32_FIND_DATAA found;
    HANDLE first = FindFirstFileA((base + relative + Str("*.*")).CStr(), &found);
    FindHandle search(first);
    if (!search)
        return;
    do {
        Str name(found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            ScanInstallDirectory(base, relative + name + Str("\\"), list);
            continue;
        }
        Str path = relative + name;
        if (path == PRODUCT_UNINSTALL_EXE)
            continue;
        if (list != nullptr)
            list->Append(path);
        else
            DeleteFileA((base + path).CStr());
    } while (FindNextFileA(first, &found));
}
