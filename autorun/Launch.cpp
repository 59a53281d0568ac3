#include "autorun/Launch.h"

#include <shellapi.h>

LaunchResult LaunchResultOf(bool ok, DWORD error)
{
    if (ok)
        return LaunchResult::Started;
    return error == ERROR_CANCELLED ? LaunchResult::Declined : LaunchResult::Failed;
}

LaunchResult OpenProgram(const Str& dir, const char* name)
{
    if (dir.IsEmpty())
        return LaunchResult::Failed;
    Str path = dir + "\\" + name;
    SHELLEXECUTEINFOA request = {};
    request.cbSize = sizeof request;
    // No error box of the shell's own: the launcher has its message. And
    // the request is finished before the call returns, since the launcher
    // ends right after it.
    request.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    request.lpVerb = "open";
    request.lpFile = path.CStr();
    request.lpDirectory = dir.CStr();
    request.nShow = SW_SHOW;
    bool ok = ShellExecuteExA(&request) != FALSE;
    return LaunchResultOf(ok, ok ? ERROR_SUCCESS : GetLastError());
}
