/*
 * Converts a copy, so the caller's string keeps its backslashes.
 */
#include "manifest/HostPath.h"

Str HostPath(const Str& windowsPath)
{
#if defined(_WIN32)
    return windowsPath;
#else
    Str path(windowsPath);
    path.ReplaceAll("\\", '/');
    return path;
#endif
}
