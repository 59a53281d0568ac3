#pragma once

#include "core/Str.h"

// Free functions over Windows paths held in Str values: backslash
// separators, a drive written as letter and colon, no forward slashes.
// Paths from the system arrive in 260-byte buffers, so a path has at most
// 259 characters; longer paths fail without touching the disk.
//
// DirectoryExists, CreateDirectoryTree and RemoveDirectoryChain change the
// process's current directory during the call and restore it before they
// return: do not run them alongside anything that relies on it.

constexpr int MaxPathLength = 259;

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
// The walk upwards stops at the first ancestor that exists.
bool CreateDirectoryTree(const Str& path);

// Removes path when empty, then each parent while it is empty. True when path
// does not exist or when the walk ran out of backslashes; false at the first
// directory that cannot be removed (not empty, in use).
bool RemoveDirectoryChain(const Str& path);

// The full path with every component spelt as stored on disk (short 8.3
// aliases become long names; "C:\" becomes "C:"). out is assigned only on
// success and may be the same object as path. Fails for a component that
// does not exist, a relative or network path, and a name holding the
// wildcards * or ?, which would otherwise match some other entry.
bool LongPathName(const Str& path, Str& out);
