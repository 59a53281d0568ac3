#pragma once

#include <windows.h>

#include "core/Str.h"

// What became of a request to the shell to start a program.
enum class LaunchResult {
    Started,
    // The user said No to the elevation prompt: nothing is wrong with the
    // CD, and the launcher stays as it was.
    Declined,
    Failed,
};

// The result that the shell's answer means: ok is what ShellExecuteEx
// returned, error the thread's last error after it failed.
LaunchResult LaunchResultOf(bool ok, DWORD error);

// Asks the shell to open dir\name, with dir as the working directory, shown
// normally and with no owner window; the program runs on by itself. The
// shell shows the elevation prompt when the program's manifest asks for
// administrator rights. An empty dir fails without asking: the name alone
// would be looked for in the current directory and along the search path,
// places that are not the launcher's.
LaunchResult OpenProgram(const Str& dir, const char* name);
