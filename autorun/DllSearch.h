#pragma once

// Narrows the places where the process looks for a DLL named without a
// path to the system directory, so that a DLL lying beside the program (on
// a CD, in a download folder) or in the current directory is never loaded
// in place of the system's own. Call it first at start-up, before anything
// loads a DLL. Systems without SetDefaultDllDirectories get the older
// SetDllDirectoryA(""), which takes out the current directory only. False
// when neither call is available or both fail.
bool RestrictDllSearch();
