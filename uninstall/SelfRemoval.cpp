#include "uninstall/SelfRemoval.h"

#include <windows.h>
#include <shellapi.h>

#include "streams/FileStream.h"
#include "system/BootRemoval.h"
#include "system/Paths.h"
#include "uninstall/DeletorBatch.h"
#include "uninstall/InstallTree.h"

namespace {

bool attempted = false;

bool ShortForm(const Str& path, Str& out)
{
    // Where the volume makes no short names the short form is the long
    // path: up to MAX_PATH characters, three UTF-8 bytes each.
    char buf[3 * MAX_PATH];
    DWORD n = GetShortPathNameA(path.CStr(), buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return false;
    out = Str(buf);
    return true;
}

// cmd reads a batch file in the console's code page, the OEM one, while
// the program's paths are in its own (UTF-8, from the manifest). A short
// form holds only characters of the OEM code page where the volume makes
// short names, but not where it makes none (then it is the long path): a
// character the console cannot read fails the conversion.
bool ForConsole(const Str& path, Str& out)
{
    WCHAR wide[MAX_PATH];
    char oem[MAX_PATH * 2];
    BOOL lost = FALSE;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.CStr(), -1, wide, MAX_PATH) == 0)
        return false;
    if (WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, -1, oem, sizeof oem, nullptr, &lost) == 0 || lost)
        return false;
    out = Str(oem);
    return true;
}

bool ShortFormForConsole(const Str& path, Str& out)
{
    Str shortForm;
    return ShortForm(path, shortForm) && ForConsole(shortForm, out);
}

}  // namespace

bool ScheduleSelfRemoval(const Str& path, bool removeDirectory, const DynArray<Str>& foldersAbove)
{
    if (path.IsEmpty() || !FileExists(path))
        return true;
    if (attempted)
        return false;
    attempted = true;

    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    Str windowsShort;
    Str windowsForConsole;
    Str programShort;
    Str directoryShort;
    if (n == 0 || n >= sizeof windows || !ShortForm(Str(windows), windowsShort) ||
        !ForConsole(windowsShort, windowsForConsole) || !ShortFormForConsole(path, programShort))
        return false;
    DynArray<Str> aboveShort;
    if (removeDirectory) {
        Str directory;
        PathDirectory(path, directory);
        if (!ShortFormForConsole(directory, directoryShort))
            return false;
        for (int i = 0; i < foldersAbove.Count(); ++i) {
            Str folderShort;
            if (!ShortFormForConsole(foldersAbove[i], folderShort))
                break;
            aboveShort.Append(folderShort);
        }
    }
    Str batchName("\\_DELETOR.BAT");
    Str batchPath = windowsShort + batchName;
    FileStream batch(batchPath);
    if (!batch.OpenWrite())
        return false;
    WriteSelfRemovalBatch(batch, programShort, removeDirectory ? &directoryShort : nullptr,
                          windowsForConsole + batchName, aboveShort);
    if (!batch.Close())
        return false;
    // The batch dies with the uninstaller when the power goes, or the user
    // ends the session, while it waits: the system then removes the program,
    // the batch and the folder (when empty) at its next start. It asks for
    // rights this program has (it runs elevated); the batch cleans what it
    // can now.
    Str directory;
    PathDirectory(path, directory);
    RemoveAtNextStart(path);
    RemoveAtNextStart(Str(windows) + batchName);
    if (removeDirectory) {
        RemoveAtNextStart(directory);
        for (int i = 0; i < foldersAbove.Count(); ++i)
            RemoveAtNextStart(foldersAbove[i]);
    }
    HINSTANCE started = ShellExecuteA(nullptr, "open", batchPath.CStr(), nullptr, "\\", SW_HIDE);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

void RemoveUninstallRecord(const InstallTree& tree, const Str& logName, const Str& uninstallerName,
                           bool logAtNextStart, const DynArray<Str>& foldersAbove)
{
    if (logAtNextStart && tree.Holds(logName))
        RemoveAtNextStart(tree.Path(logName));
    if (tree.Holds(uninstallerName) && !tree.RemoveFile(uninstallerName)) {
        ScheduleSelfRemoval(tree.Path(uninstallerName), true, foldersAbove);
    } else if (logAtNextStart && !IsLink(tree.Directory())) {
        // Run from elsewhere (the wizard's move): no batch asks for the
        // folder that the held files keep, nor for the folders above it,
        // so this does, after the log, as the batch's request would.
        RemoveAtNextStart(tree.Directory());
        for (int i = 0; i < foldersAbove.Count(); ++i)
            RemoveAtNextStart(foldersAbove[i]);
    }
    if (!logAtNextStart)
        tree.RemoveFile(logName);
}
