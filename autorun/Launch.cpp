#include "autorun/Launch.h"

#include <windows.h>

#include <shellapi.h>

bool OpenProgram(const Str& dir, const char* name)
{
    if (dir.IsEmpty())
        return false;
    Str path = dir + "\\" + name;
    HINSTANCE result = ShellExecuteA(nullptr, "open", path.CStr(), nullptr, dir.CStr(), SW_SHOW);
    // The shell reports success as any value above 32; the smaller ones are
    // its error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
