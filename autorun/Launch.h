#pragma once

#include "core/Str.h"

// Asks the shell to open dir\name, with dir as the working directory, shown
// normally and with no owner window; the program runs on by itself. True
// when the shell reports that it started it. An empty dir fails without
// asking: the name alone would be looked for in the current directory and
// along the search path, places that are not the launcher's.
bool OpenProgram(const Str& dir, const char* name);
