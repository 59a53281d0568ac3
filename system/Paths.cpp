#include "system/Paths.h"

#include <direct.h>
#include <string.h>
#include <windows.h>

#include "system/Handles.h"

namespace {

constexpr int PathBufferSize = MaxPathLength + 1;

bool FullModulePath(char (&buffer)[PathBufferSize], int& lastSlash)
{
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, PathBufferSize);
    // A name that fills the buffer was cut short and names no real file.
    if (n == 0 || n >= static_cast<DWORD>(PathBufferSize))
        return false;
    const char* slash = strrchr(buffer, '\\');
    if (slash == nullptr)
        return false;
    lastSlash = static_cast<int>(slash - buffer);
    return true;
}

bool TooLong(const Str& path)
{
    return path.Length() > MaxPathLength;
}

// The current directory, remembered so that a probe by changing into a
// directory can be undone.
class SavedDirectory {
public:
    SavedDirectory() { ok = _getcwd(text, PathBufferSize) != nullptr; }
    bool Ok() const { return ok; }
    void Restore() const { _chdir(text); }

private:
    char text[PathBufferSize];
    bool ok;
};

// True when path can be entered; the current directory is the saved one
// again afterwards.
bool CanEnter(const SavedDirectory& saved, const Str& path)
{
    if (_chdir(path.CStr()) != 0)
        return false;
    saved.Restore();
    return true;
}

bool HasWildcard(const Str& path)
{
    return path.FindAnyOf("*?") >= 0;
}

bool Resolve(const Str& path, Str& result)
{
    if (path.Length() == 2) {
        if (path.CharAt(1) != ':')
            return false;
        result = path;
        return true;
    }
    Str dir;
    Str name;
    SplitPath(path, &dir, &name);
    if (dir.IsEmpty())
        return false;
    Str resolvedDir;
    if (!Resolve(dir, resolvedDir))
        return false;
    if (name.IsEmpty()) {
        result = resolvedDir;
        return true;
    }
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(path.CStr(), &entry));
    if (!search)
        return false;
    result = resolvedDir + "\\" + entry.cFileName;
    return true;
}

}  // namespace

bool ModuleFileName(Str& name)
{
    char buffer[PathBufferSize];
    int slash;
    if (!FullModulePath(buffer, slash))
        return false;
    name = Str(buffer + slash + 1);
    return true;
}

bool ModuleDirectory(Str& dir)
{
    char buffer[PathBufferSize];
    int slash;
    if (!FullModulePath(buffer, slash))
        return false;
    dir = Str(buffer, slash);
    return true;
}

void SplitPath(const Str& path, Str* directory, Str* fileName)
{
    int i = path.FindLast('\\');
    if (i < 0)
        i = path.Find(':');
    if (directory != nullptr) {
        Str dir = path.Left(i + 1);
        int n = dir.Length();
        while (n > 0 && dir.CharAt(n - 1) == '\\')
            --n;
        dir.DropRight(dir.Length() - n);
        *directory = dir;
    }
    if (fileName != nullptr)
        *fileName = Str(path.PtrAt(i + 1));
}

void PathDirectory(const Str& path, Str& directory)
{
    SplitPath(path, &directory, nullptr);
}

bool DirectoryExists(const Str& path)
{
    if (TooLong(path))
        return false;
    SavedDirectory saved;
    return saved.Ok() && CanEnter(saved, path);
}

bool CreateDirectoryTree(const Str& path)
{
    if (TooLong(path))
        return false;
    {
        SavedDirectory saved;
        if (saved.Ok() && CanEnter(saved, path))
            return true;
    }
    int slash = path.FindLast('\\');
    if (slash >= 0 && !CreateDirectoryTree(path.Left(slash)))
        return false;
    return _mkdir(path.CStr()) == 0;
}

bool RemoveDirectoryChain(const Str& path)
{
    if (TooLong(path))
        return false;
    SavedDirectory saved;
    if (!saved.Ok() || !CanEnter(saved, path))
        return true;
    // CanEnter has already changed back, so path is not the current
    // directory, which could not be removed.
    if (_rmdir(path.CStr()) != 0)
        return false;
    int slash = path.FindLast('\\');
    if (slash < 0)
        return true;
    return RemoveDirectoryChain(path.Left(slash));
}

bool LongPathName(const Str& path, Str& out)
{
    char full[PathBufferSize];
    DWORD n = GetFullPathNameA(path.CStr(), PathBufferSize, full, nullptr);
    if (n == 0 || n >= static_cast<DWORD>(PathBufferSize))
        return false;
    size_t length = strlen(full);
    if (length > 0 && full[length - 1] == '\\')
        full[length - 1] = 0;
    Str fullPath(full);
    if (HasWildcard(fullPath))
        return false;
    Str resolved;
    if (!Resolve(fullPath, resolved))
        return false;
    out = resolved;
    return true;
}
