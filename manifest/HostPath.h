#pragma once

#include "core/Str.h"

// The one place where the parser's Windows paths meet the platform it runs
// on. The parser joins paths with backslashes, as Windows names them; on
// Windows they are opened as they are. The host build runs the parser only in
// tests and tools, where the C library takes the slash: there every backslash
// becomes a slash, so a setup directory like /tmp/x and a manifest path like
// Test\Images\A.BMP reach the file /tmp/x/Test/Images/A.BMP.
Str HostPath(const Str& windowsPath);
