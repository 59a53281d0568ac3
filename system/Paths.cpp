#include "system/Paths.h"

#include <direct.h>
#include <shlobj.h>
#include <string.h>
#include <windows.h>

#include "system/Handles.h"
#include "system/Registry.h"

namespace {

// Bytes enough for MaxPathLength UTF-16 characters in UTF-8, the process's
// code page: three bytes at most for each (four for a surrogate pair).
constexpr int PathBufferSize = 3 * MaxPathLength + 1;

bool TooLong(const Str& path)
{
    return Utf16Length(path) > MaxPathLength;
}

bool FullModulePath(char (&buffer)[PathBufferSize], int& lastSlash)
{
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, PathBufferSize);
    // A name that fills the buffer was cut short and names no real file.
    if (n == 0 || n >= static_cast<DWORD>(PathBufferSize) || TooLong(Str(buffer)))
        return false;
    const char* slash = strrchr(buffer, '\\');
    if (slash == nullptr)
        return false;
    lastSlash = static_cast<int>(slash - buffer);
    return true;
}

// The current directory, remembered so that a probe by changing into a
// directory can be undone. Kept in UTF-16: the C runtime's _getcwd reads it
// into a buffer of MAX_PATH bytes, too small for a directory of 259
// characters in UTF-8, and fails there.
class SavedDirectory {
public:
    SavedDirectory()
    {
        DWORD n = GetCurrentDirectoryW(MaxPathLength + 1, text);
        ok = n > 0 && n <= static_cast<DWORD>(MaxPathLength);
    }
    bool Ok() const { return ok; }
    void Restore() const { SetCurrentDirectoryW(text); }

private:
    wchar_t text[MaxPathLength + 1];
    bool ok;
};

// True when path can be entered; the current directory is the saved one
// again afterwards.
bool CanEnter(const SavedDirectory& saved, const Str& path)
{
    if (!SetCurrentDirectoryA(path.CStr()))
        return false;
    saved.Restore();
    return true;
}

bool HasWildcard(const Str& path)
{
    return path.FindAnyOf("*?") >= 0;
}

// The name and attributes of the directory entry path names, as its
// directory lists it. Asked in UTF-16: WIN32_FIND_DATAA holds a name of 259
// bytes, less than a name of 255 characters takes in UTF-8.
bool FindEntry(const Str& path, Str& name, DWORD& attributes)
{
    wchar_t wide[MaxPathLength + 1];
    if (MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, wide, MaxPathLength + 1) == 0)
        return false;
    WIN32_FIND_DATAW entry;
    FindHandle search(FindFirstFileW(wide, &entry));
    if (!search)
        return false;
    char buffer[PathBufferSize];
    if (WideCharToMultiByte(CP_ACP, 0, entry.cFileName, -1, buffer, PathBufferSize, nullptr, nullptr) == 0)
        return false;
    name = Str(buffer);
    attributes = entry.dwFileAttributes;
    return true;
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
    Str stored;
    DWORD attributes;
    if (!FindEntry(path, stored, attributes))
        return false;
    result = JoinPath(resolvedDir, stored);
    return true;
}

// Whether path names something strictly below root: more than root and the
// backslash after it.
bool IsStrictlyBelow(const Str& path, const Str& root)
{
    return path.Length() > root.Length() + 1 && IsPathAtOrBelow(path, root);
}

// A handle for looking at path and asking where it leads, for files and
// directories alike. With FILE_FLAG_OPEN_REPARSE_POINT Windows opens a link
// itself rather than its target; Wine ignores the flag and follows it.
KernelHandle OpenForLooking(const Str& path, DWORD flags)
{
    return KernelHandle(CreateFileA(path.CStr(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// The handle's final path in drive-letter form: "\\?\C:\A" becomes C:\A,
// "\\?\UNC\server\share" \\server\share, and a root's backslash goes.
bool FinalPathOfHandle(const KernelHandle& handle, Str& out)
{
    char buffer[1024];
    DWORD n = GetFinalPathNameByHandleA(handle.Get(), buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof buffer)
        return false;
    Str path(buffer);
    if (strncmp(buffer, "\\\\?\\UNC\\", 8) == 0)
        path = Str("\\\\") + Str(buffer + 8);
    else if (strncmp(buffer, "\\\\?\\", 4) == 0)
        path = Str(buffer + 4);
    path.TrimRight("\\");
    out = path;
    return true;
}

// What path is on disk: its own final path (where Windows can tell, with
// its last step not followed), the final path of the directory holding it,
// its name as the directory lists it, and the attributes listed with it.
struct EntryView {
    Str final;
    Str directoryFinal;
    Str name;
    DWORD attributes = 0;
};

bool LookAtEntry(const Str& path, EntryView& view)
{
    if (TooLong(path) || HasWildcard(path))
        return false;
    Str directory;
    PathDirectory(path, directory);
    if (directory.IsEmpty())
        return false;
    if (!FindEntry(path, view.name, view.attributes))
        return false;
    KernelHandle entry = OpenForLooking(path, FILE_FLAG_OPEN_REPARSE_POINT);
    return entry && FinalPathOfHandle(entry, view.final) && FinalPathName(directory, view.directoryFinal);
}

// A path the shell gives in UTF-16, in the programs' code page (UTF-8);
// empty when it does not fit MaxPathLength characters.
Str FromShellPath(const wchar_t* wide)
{
    if (wcslen(wide) > static_cast<size_t>(MaxPathLength))
        return Str();
    char buffer[PathBufferSize];
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, PathBufferSize, nullptr, nullptr) == 0)
        return Str();
    return Str(buffer);
}

// COM on the calling thread for the scope's life, for the known-folder
// manager; a thread that has it already (Setup's) keeps it as it was.
class ComUse {
public:
    ComUse() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComUse()
    {
        if (ok)
            CoUninitialize();
    }
    ComUse(const ComUse&) = delete;
    ComUse& operator=(const ComUse&) = delete;

private:
    bool ok;
};

// Every folder the system's known-folder list holds that has a path here,
// the user's own and everyone's, whether it exists yet or not. Virtual
// folders (Printers, Network, Control Panel) have none; Wine gives some of
// them a path all the same (the printers' is system32), which Windows does
// not.
void SystemKnownFolders(DynArray<Str>& folders)
{
    ComUse com;
    ComRef<IKnownFolderManager> manager;
    if (FAILED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_IKnownFolderManager,
                                manager.OutVoid())))
        return;
    KNOWNFOLDERID* ids = nullptr;
    UINT count = 0;
    if (FAILED(manager->GetFolderIds(&ids, &count)))
        return;
    for (UINT i = 0; i < count; ++i) {
        ComRef<IKnownFolder> folder;
        KF_CATEGORY category;
        if (FAILED(manager->GetFolder(ids[i], reinterpret_cast<IKnownFolder**>(folder.OutVoid()))) ||
            FAILED(folder->GetCategory(&category)) || category == KF_CATEGORY_VIRTUAL)
            continue;
        wchar_t* wide = nullptr;
        if (FAILED(folder->GetPath(KF_FLAG_DONT_VERIFY, &wide)))
            continue;
        Str path = FromShellPath(wide);
        CoTaskMemFree(wide);
        if (!path.IsEmpty())
            folders.Append(path);
    }
    CoTaskMemFree(ids);
}

// Adds folder (when the system named one) by its text and, where it
// exists and differs, by its final path.
void AddGuard(DynArray<GuardedFolder>& guards, const Str& folder, Guard guard, PathFault fault)
{
    Str path = folder;
    path.TrimRight("\\");
    if (path.IsEmpty())
        return;
    guards.Append({path, guard, fault});
    Str final;
    if (FinalPathName(path, final) && !final.EqualsNoCase(path))
        guards.Append({final, guard, fault});
}

// The final path of dir's nearest existing ancestor (dir itself when it
// exists) followed by the rest of dir; dir itself when no part exists.
Str FinalFormOf(const Str& dir)
{
    Str head = dir;
    Str rest;
    for (;;) {
        Str final;
        if (DirectoryExists(head) && FinalPathName(head, final))
            return rest.IsEmpty() ? final : JoinPath(final, rest);
        int cut = head.FindLast('\\');
        if (cut < 0)
            return dir;
        Str name = head.Mid(cut + 1, head.Length() - cut - 1);
        rest = rest.IsEmpty() ? name : JoinPath(name, rest);
        head = head.Left(cut);
    }
}

// The known folders whose refusal says more than that they are the
// system's, first, as the first guard that covers a folder gives its fault.
struct SpecialKnownFolder {
    const KNOWNFOLDERID* id;
    Guard guard;
    PathFault fault;
};
const SpecialKnownFolder SpecialKnownFolders[] = {
    {&FOLDERID_Windows, Guard::ItselfAndBelow, PathFault::WindowsFolder},
    // Whatever lies in Startup runs at every logon.
    {&FOLDERID_Startup, Guard::ItselfAndBelow, PathFault::StartupFolder},
    {&FOLDERID_CommonStartup, Guard::ItselfAndBelow, PathFault::StartupFolder},
    {&FOLDERID_ProgramFiles, Guard::Itself, PathFault::ProgramFiles},
    {&FOLDERID_ProgramFilesX86, Guard::Itself, PathFault::ProgramFiles},
    {&FOLDERID_ProgramFilesX64, Guard::Itself, PathFault::ProgramFiles},
    {&FOLDERID_ProgramFilesCommon, Guard::Itself, PathFault::ProgramFiles},
    {&FOLDERID_ProgramFilesCommonX86, Guard::Itself, PathFault::ProgramFiles},
    {&FOLDERID_ProgramFilesCommonX64, Guard::Itself, PathFault::ProgramFiles},
    {&FOLDERID_Profile, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_Desktop, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_Documents, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_StartMenu, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_Programs, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_PublicDesktop, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_PublicDocuments, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_CommonStartMenu, Guard::Itself, PathFault::UserFolder},
    {&FOLDERID_CommonPrograms, Guard::Itself, PathFault::UserFolder},
};

// One known folder's path, whether it exists yet or not; empty when the
// system has none.
Str KnownFolderPath(const KNOWNFOLDERID& id)
{
    wchar_t* wide = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide)))
        return Str();
    Str path = FromShellPath(wide);
    CoTaskMemFree(wide);
    return path;
}

// Every known folder as a guard: those of SpecialKnownFolders first, in its
// order and with its faults, each asked for by its id, so that they hold
// even where the manager's list cannot be had; then the whole list, each
// folder itself.
void KnownFolderGuards(DynArray<GuardedFolder>& guards)
{
    for (const SpecialKnownFolder& special : SpecialKnownFolders)
        AddGuard(guards, KnownFolderPath(*special.id), special.guard, special.fault);
    DynArray<Str> folders;
    SystemKnownFolders(folders);
    for (int i = 0; i < folders.Count(); ++i)
        AddGuard(guards, folders[i], Guard::Itself, PathFault::KnownFolder);
}

bool IsLinkView(const EntryView& view)
{
    if (view.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;
    return !view.final.EqualsNoCase(view.directoryFinal + "\\" + view.name);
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

bool CreateDirectoryTree(const Str& path, DynArray<Str>* created, _SECURITY_ATTRIBUTES* security)
{
    if (TooLong(path))
        return false;
    {
        SavedDirectory saved;
        if (saved.Ok() && CanEnter(saved, path))
            return true;
    }
    int slash = path.FindLast('\\');
    if (slash >= 0 && !CreateDirectoryTree(path.Left(slash), created, security))
        return false;
    if (!CreateDirectoryA(path.CStr(), security))
        return false;
    if (created != nullptr)
        created->Append(path);
    return true;
}

void RemoveCreatedDirectories(DynArray<Str>& created)
{
    // Last first: a directory made inside another goes before it. One that
    // was replaced by a link since is left, with what it leads to.
    for (int i = created.Count() - 1; i >= 0; --i) {
        if (!IsLink(created[i]))
            _rmdir(created[i].CStr());
    }
    created.RemoveAll();
}

bool RemoveDirectoryChain(const Str& path, const Str& stop)
{
    if (TooLong(path) || !IsStrictlyBelow(path, stop))
        return false;
    Str stopFinal;
    if (!FinalPathName(stop, stopFinal))
        return true;
    Str dir = path;
    while (IsStrictlyBelow(dir, stop)) {
        // DirectoryExists changes back before it returns, so dir is never
        // the current directory, which could not be removed.
        if (!DirectoryExists(dir))
            return true;
        if (!IsEntryInside(dir, stopFinal) || _rmdir(dir.CStr()) != 0)
            return false;
        dir = dir.Left(dir.FindLast('\\'));
    }
    return true;
}

bool IsPathAtOrBelow(const Str& path, const Str& root)
{
    int n = root.Length();
    if (path.Length() < n || !path.Left(n).EqualsNoCase(root))
        return false;
    return path.Length() == n || path.CharAt(n) == '\\';
}

bool FinalPathName(const Str& path, Str& out)
{
    // "C:" alone names the drive's current directory, not its root.
    Str target = path.Length() == 2 && path.CharAt(1) == ':' ? path + "\\" : path;
    if (TooLong(target) || HasWildcard(target))
        return false;
    KernelHandle handle = OpenForLooking(target, 0);
    return handle && FinalPathOfHandle(handle, out);
}

bool IsLink(const Str& path)
{
    EntryView view;
    return LookAtEntry(path, view) && IsLinkView(view);
}

bool IsEntryInside(const Str& path, const Str& rootFinal)
{
    EntryView view;
    if (!LookAtEntry(path, view) || IsLinkView(view))
        return false;
    return !rootFinal.IsEmpty() && IsPathAtOrBelow(view.directoryFinal, rootFinal);
}

bool DirectoryFinals::Lookup(const Str& wanted, Str& out)
{
    if (directory.IsEmpty() || wanted != directory) {
        Str found;
        if (!FinalPathName(wanted, found))
            return false;
        directory = wanted;
        final = found;
    }
    out = final;
    return true;
}

bool RemoveFileInside(const Str& path, const Str& rootFinal)
{
    return IsEntryInside(path, rootFinal) && DeleteFileA(path.CStr()) != 0;
}

bool RemoveFileInside(const Str& path, const Str& rootFinal, DirectoryFinals& directories)
{
    if (rootFinal.IsEmpty() || TooLong(path) || HasWildcard(path))
        return false;
    Str directory;
    PathDirectory(path, directory);
    if (directory.IsEmpty())
        return false;
    // The link itself where Windows can tell (Wine follows file links: the
    // final path then shows where it leads).
    KernelHandle entry(CreateFileA(path.CStr(), DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO info;
    if (!entry || !GetFileInformationByHandleEx(entry.Get(), FileBasicInfo, &info, sizeof info) ||
        (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    Str final;
    Str directoryFinal;
    if (!FinalPathOfHandle(entry, final) || !directories.Lookup(directory, directoryFinal) ||
        !IsPathAtOrBelow(directoryFinal, rootFinal))
        return false;
    // An entry of its own stands at its own place: its final path is its
    // directory's and its name. Where the text names it otherwise (a short
    // name), the name as the directory lists it decides, as IsEntryInside
    // has it.
    Str name(path.CStr() + path.FindLast('\\') + 1);
    if (!final.EqualsNoCase(directoryFinal + "\\" + name)) {
        EntryView view;
        if (!LookAtEntry(path, view) || IsLinkView(view) || !view.final.EqualsNoCase(final) ||
            !IsPathAtOrBelow(view.directoryFinal, rootFinal))
            return false;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool LongPathName(const Str& path, Str& out)
{
    char full[PathBufferSize];
    DWORD n = GetFullPathNameA(path.CStr(), PathBufferSize, full, nullptr);
    if (n == 0 || n >= static_cast<DWORD>(PathBufferSize) || TooLong(Str(full)))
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

PathFault ProtectedFolderFault(const Str& dir, const Str& setupDir)
{
    DynArray<GuardedFolder> guards;
    KnownFolderGuards(guards);
    // The folders the install itself puts shortcuts in, as the kit reads them.
    AddGuard(guards, DesktopFolder(), Guard::Itself, PathFault::UserFolder);
    AddGuard(guards, ProgramsFolder(), Guard::Itself, PathFault::UserFolder);
    AddGuard(guards, setupDir, Guard::ItselfBelowAndAbove, PathFault::SetupFolder);
    PathFault fault = GuardedFolderFault(dir, guards);
    if (fault != PathFault::None)
        return fault;
    // A folder that leads to a drive's root, through a link, is one.
    Str final = FinalFormOf(dir);
    if (final.Length() == 2 && final.CharAt(1) == ':')
        return PathFault::DriveRoot;
    return GuardedFolderFault(final, guards);
}

PathFault ProtectedMenuFolderFault(const Str& programsDir, const Str& menuFolder)
{
    if (menuFolder.IsEmpty())
        return PathFault::None;
    DynArray<GuardedFolder> guards;
    KnownFolderGuards(guards);
    Str dir = JoinPath(programsDir, menuFolder);
    PathFault fault = GuardedFolderFault(dir, guards);
    if (fault == PathFault::None)
        fault = GuardedFolderFault(FinalFormOf(dir), guards);
    return fault == PathFault::None || fault == PathFault::StartupFolder ? fault : PathFault::KnownFolder;
}
