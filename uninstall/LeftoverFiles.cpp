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
    return relative == PRODUCT_UNINSTALL_EXE || relative == PRODUCT_UNINSTALL_LOG ||
           relative == PRODUCT_TAKEN_BACK_LIST;
}

// A file the log names is the uninstall's own business, whatever kept it
// there (a program holding it, a file that cannot be deleted): it is never
// offered as the user's.
bool IsLogged(const InstallPlan& log, const Str& relative)
{
    for (int i = 0; i < log.files.Count(); ++i) {
        if (log.files[i].path.EqualsNoCase(relative))
            return true;
    }
    return false;
}

// The folder's entries are read in UTF-16: WIN32_FIND_DATAA holds a name of
// 259 bytes, less than a name of 255 characters takes in UTF-8 (130
// Cyrillic letters already need 260), and the walk would end at such a
// name. Each name is converted once, to the process's code page.
class FolderEntries {
public:
    explicit FolderEntries(const Str& pattern) : first(Start(pattern, found)), search(first)
    {
        more = static_cast<bool>(search);
    }

    // The next entry but "." and ".."; false at the end.
    bool Next(Str& name, DWORD& attributes)
    {
        while (more) {
            bool converted = Convert(name);
            attributes = found.dwFileAttributes;
            more = FindNextFileW(first, &found) != 0;
            if (converted && name != "." && name != "..")
                return true;
        }
        return false;
    }

private:
    static HANDLE Start(const Str& pattern, WIN32_FIND_DATAW& found)
    {
        wchar_t wide[MaxPathLength + 1];
        if (MultiByteToWideChar(CP_ACP, 0, pattern.CStr(), -1, wide, MaxPathLength + 1) == 0)
            return INVALID_HANDLE_VALUE;
        return FindFirstFileW(wide, &found);
    }

    bool Convert(Str& name) const
    {
        // Four bytes at most for each UTF-16 unit's share of a character.
        char buffer[4 * MAX_PATH];
        if (WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, buffer, sizeof buffer, nullptr, nullptr) == 0)
            return false;
        name = Str(buffer);
        return true;
    }

    WIN32_FIND_DATAW found;
    HANDLE first;
    FindHandle search;
    bool more = false;
};

void Walk(const Str& base, const Str& relative, const InstallPlan& log, DynArray<Str>* list, const Str& rootFinal)
{
    FolderEntries entries(base + relative + Str("*.*"));
    Str name;
    DWORD attributes = 0;
    while (entries.Next(name, attributes)) {
        Str path = relative + name;
        // A link is neither entered nor listed: what it leads to is not the
        // install directory's, and deleting it would delete its target.
        if (!IsEntryInside(base + path, rootFinal))
            continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            Walk(base, path + Str("\\"), log, list, rootFinal);
            continue;
        }
        if (IsUninstallerOwn(path) || IsLogged(log, path))
            continue;
        if (list != nullptr)
            list->Append(path);
        else
            RemoveFileInside(base + path, rootFinal);
    }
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

void ScanLeftoverFiles(const Str& installDir, const InstallPlan& log, DynArray<Str>* list)
{
    const DynArray<Str>& createdDirectories = log.createdDirectories;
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
            Walk(base, roots[i].relative, log, list, rootFinal);
    }
}
