#include "uninstall/SelfRemoval.h"

#include <windows.h>
#include <shellapi.h>

#include "streams/FileStream.h"
#include "system/Paths.h"
#include "uninstall/DeletorBatch.h"

namespace {

bool attempted = false;

bool ShortForm(const Str& path, Str& out)
{
    char buf[MAX_PATH];
    DWORD n = GetShortPathNameA(path.CStr(), buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return false;
    out = Str(buf);
    return true;
}

}  // namespace

bool ScheduleSelfRemoval(const Str& path, bool removeDirectory)
{
    if (path.IsEmpty() || !FileExists(path))
        return true;
    if (attempted)
        return false;
    attempted = true;

    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    Str windowsShort;
    Str programShort;
    Str directoryShort;
    if (n == 0 || n >= sizeof windows || !ShortForm(Str(windows), windowsShort) || !ShortForm(path, programShort))
        return false;
    if (removeDirectory) {
        Str directory;
        PathDirectory(path, directory);
        if (!ShortForm(directory, directoryShort))
            return false;
    }
    Str batchPath = windowsShort + Str("\\_DELETOR.BAT");
    FileStream batch(batchPath);
    if (!batch.OpenWrite())
        return false;
    WriteSelfRemovalBatch(batch, programShort, removeDirectory ? &directoryShort : nullptr, batchPath);
    if (!batch.Close())
        return false;
    HINSTANCE started = ShellExecuteA(nullptr, "open", batchPath.CStr(), nullptr, "\\", SW_HIDE);
    return reinterpret_cast<INT_PTR>(started) > 32;
}
