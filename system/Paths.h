#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "system/PathRules.h"

struct _SECURITY_ATTRIBUTES;

// Free functions over Windows paths held in Str values: backslash
// separators, a drive written as letter and colon, no forward slashes. The
// portable rules are system/PathRules. A path has at most MaxPathLength
// (259) UTF-16 characters, Windows' own limit, whatever its UTF-8 bytes;
// longer paths fail without touching the disk.
//
// DirectoryExists, CreateDirectoryTree and RemoveDirectoryChain change the
// process's current directory during the call and restore it before they
// return: do not run them alongside anything that relies on it.
//
// What a deletion reaches is decided by the object, not by the text: a path
// can pass through a link (a junction or symbolic link on Windows, a host
// symlink under Wine) into another place, or be one. The functions that
// delete or remove below take the tree they may act in and judge each path
// by its final path. Under Wine a Unix file symlink reads as a plain file,
// not as a reparse point, and deleting it deletes its target: only its
// final path, which Wine reports with every link followed, gives it away.

// The running program's file name without its directory ("Setup.exe").
// False when the system gives no name or a name without a backslash; name is
// left as it was then.
bool ModuleFileName(Str& name);

// The running program's directory without a trailing backslash ("D:" for a
// program in a drive's root). False, with dir untouched, as above.
bool ModuleDirectory(Str& dir);

// Splits at the last backslash, or when there is none at the first colon.
// directory gets everything before the split without trailing backslashes;
// fileName gets everything after it. Either may be null.
void SplitPath(const Str& path, Str* directory, Str* fileName);

// SplitPath's directory part alone.
void PathDirectory(const Str& path, Str& directory);

// True when the process can make path its current directory: false for a
// file, true for a drive written as "C:".
bool DirectoryExists(const Str& path);

// Creates path and every missing ancestor; true when path exists afterwards.
// The walk upwards stops at the first ancestor that exists. With created,
// each directory made is appended to it, parents first, so that an undo can
// remove what this call made and nothing that was there before. With
// security, each directory made gets it as it is created
// (CreateInstallDirectoryTree, system/FolderSecurity, gives one).
bool CreateDirectoryTree(const Str& path, DynArray<Str>* created = nullptr, _SECURITY_ATTRIBUTES* security = nullptr);

// Removes the directories of created, last first, each while it is empty
// and not a link, and empties the list. For the undo of CreateDirectoryTree.
void RemoveCreatedDirectories(DynArray<Str>& created);

// Removes path when empty, then each parent while it is empty, up to stop,
// which stays. path must lie below stop (as text, letter case aside); each
// directory goes only while IsEntryInside holds for it in stop's final
// tree, so the walk ends at a link instead of removing where it leads. True
// when path does not exist or the walk reached stop; false when path is not
// below stop, or at the first directory that cannot be removed (not empty,
// in use, a link).
bool RemoveDirectoryChain(const Str& path, const Str& stop);

// Whether path is root or lies below it, as text, letter case aside ("C:\\A"
// is at or below "C:\\A" and "c:\\a", not below "C:\\AB").
bool IsPathAtOrBelow(const Str& path, const Str& root);

// The full path that the system finally reaches for path, every link on the
// way and at its end followed, names as stored on disk, in drive-letter form
// ("C:\Data\Quorvex", "C:" for a drive's root) without a trailing
// backslash. False when path does not exist; out is then unchanged.
bool FinalPathName(const Str& path, Str& out);

// Whether path is a link rather than an entry of its own directory: a
// reparse point (a junction or symbolic link on Windows, a directory
// symlink under Wine), or an entry whose final path is not its own name in
// its directory's final path (a file symlink under Wine). False when path
// does not exist or cannot be looked at.
bool IsLink(const Str& path);

// Whether deleting or removing path acts on exactly the entry it names, and
// that entry lies in the tree whose final path is rootFinal (as
// FinalPathName gives it): path exists, is absolute, is not a link itself,
// and the directory holding it, with any links on the way followed, is
// rootFinal or lies below it. So a path that passes through a link is judged
// by where the link leads, and a link is never taken for its target.
bool IsEntryInside(const Str& path, const Str& rootFinal);

// The final path of the directory last asked about, kept: a run over the
// many files of a few directories (the uninstaller's FILE lines, in the
// log's order) looks each directory up once, not once a file.
class DirectoryFinals {
public:
    // FinalPathName of directory; false when it does not exist.
    bool Lookup(const Str& directory, Str& final);

private:
    Str directory;
    Str final;
};

// Deletes the file path when IsEntryInside(path, rootFinal); true when it
// was deleted.
bool RemoveFileInside(const Str& path, const Str& rootFinal);
// The same for one of many files: the file is judged on the open file and
// deleted through that same handle (no name can change between the look and
// the deletion), with the final path of its directory from directories. A
// few system calls fewer than the above, which counts over thousands.
bool RemoveFileInside(const Str& path, const Str& rootFinal, DirectoryFinals& directories);

// The full path with every component spelt as stored on disk (short 8.3
// aliases become long names; "C:\" becomes "C:"). out is assigned only on
// success and may be the same object as path. Fails for a component that
// does not exist, a relative or network path, and a name holding the
// wildcards * or ?, which would otherwise match some other entry.
bool LongPathName(const Str& path, Str& out);

// The fault of an install directory (a full path in NormalInstallDir's form)
// that would be, hold or lie in a folder of the system's, the user's or this
// setup's: a drive root, the Windows directory and below it, Startup (the
// user's and everyone's) and below it, a Program Files directory itself,
// the user's profile and its Desktop, Documents, Start Menu and Programs
// folders (the user's own and everyone's) themselves, every other folder of
// the system's known-folder list itself (Music, SendTo, Fonts, AppData...,
// the user's and everyone's), and setupDir, anything inside it and anything
// holding it. The folders come from the system when called; each is
// compared by its text and by its final path, and dir by its text and by
// the final path of its nearest existing ancestor followed by the rest, so
// that a link or a short name leads nowhere else. None when dir is none of
// them.
PathFault ProtectedFolderFault(const Str& dir, const Str& setupDir);

// The fault of a Start Menu folder (menuFolder, in NormalMenuFolder's form,
// below programsDir): StartupFolder when it is Startup or lies in it, where
// every shortcut would run at every logon; KnownFolder when it is, or leads
// by a link to, a folder of the system's known-folder list (Administrative
// Tools, or Music through a link). None for the empty folder, which puts
// the shortcuts into programsDir itself, and for every other.
PathFault ProtectedMenuFolderFault(const Str& programsDir, const Str& menuFolder);
