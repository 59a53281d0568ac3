#pragma once

#include <windows.h>

// Narrows the places where the process looks for a DLL named without a
// path to the system directory, so that a DLL lying beside the program (on
// a CD, in a download folder) or in the current directory is never loaded
// in place of the system's own. Call it first at start-up, before anything
// loads a DLL. Systems without SetDefaultDllDirectories get the older
// SetDllDirectoryA(""), which takes out the current directory only. False
// when neither call is available or both fail.
bool RestrictDllSearch();

// Loads a library of the system directory (fileName: "oleacc.dll") by its
// full path, for one that is not among the system's known DLLs, which the
// loader would take from beside the program were it imported. It stays
// loaded for the whole run; null when it is missing.
HMODULE LoadSystemLibrary(const char* fileName);

// Loads the system's common controls library from the system directory, by
// its full path, and registers the window classes the programs use (the
// tooltip). It is loaded at run time rather than imported because it is not
// one of the system's known DLLs: as an import, the loader would take a
// comctl32.dll lying beside the program before any of our code ran. False
// when the library or its entry is missing.
bool LoadCommonControls();
