#include "uninstall/UnknownFilesDialog.h"

#include "setup/resources/Resource.h"
#include "system/Handles.h"

void ScanInstallDirectory(const Str& base, const Str& relative, HWND list)
{
    WIN32_FIND_DATAA found;
    HANDLE first = FindFirstFileA((base + relative + Str("*.*")).CStr(), &found);
    FindHandle search(first);
    if (!search)
        return;
    do {
        Str name(found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            ScanInstallDirectory(base, relative + name + Str("\\"), list);
            continue;
        }
        Str path = relative + name;
        if (path == "Uninstall.exe")
            continue;
        if (list != nullptr)
            SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(path.CStr()));
        else
            DeleteFileA((base + path).CStr());
    } while (FindNextFileA(first, &found));
}

UnknownFilesDialog::UnknownFilesDialog(const Str& installDir, HWND owner)
    : Dialog(IDD_UNKNOWN_FILES, owner), installDir(installDir)
{
}

bool UnknownFilesDialog::OnInitDialog()
{
    ScanInstallDirectory(installDir + Str("\\"), Str(), Item(IDC_UNKNOWN_FILES_LIST));
    if (SendMessageA(Item(IDC_UNKNOWN_FILES_LIST), LB_GETCOUNT, 0, 0) == 0)
        EndDialog(IDCANCEL);
    return true;
}

namespace {

struct OwnedWindows {
    HWND owner;
    HWND dialog;
};

BOOL CALLBACK PlaceBelowDialog(HWND window, LPARAM param)
{
    const auto* owned = reinterpret_cast<const OwnedWindows*>(param);
    if (window != owned->dialog && GetWindow(window, GW_OWNER) == owned->owner && IsWindowVisible(window))
        SetWindowPos(window, owned->dialog, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

}  // namespace

bool UnknownFilesDialog::OnMessage(UINT msg, WPARAM, LPARAM lParam, INT_PTR&)
{
    // Windows keeps every owned window above its owner; Wine, raising the
    // owner to just below the dialog it activates, leaves the owner's other
    // windows behind it, and the uninstall page vanishes under the
    // full-screen background. Each time the dialog is shown or moves in the
    // stacking order, the owner's other windows are put back between the two.
    if (msg != WM_WINDOWPOSCHANGED || Parent() == nullptr)
        return false;
    const auto* change = reinterpret_cast<const WINDOWPOS*>(lParam);
    if ((change->flags & SWP_NOZORDER) && !(change->flags & SWP_SHOWWINDOW))
        return false;
    OwnedWindows owned = {Parent(), Handle()};
    EnumThreadWindows(GetCurrentThreadId(), PlaceBelowDialog, reinterpret_cast<LPARAM>(&owned));
    return false;
}

void UnknownFilesDialog::OnOK()
{
    // A fresh walk: what is on disk now, not what the list shows.
    ScanInstallDirectory(installDir + Str("\\"), Str(), nullptr);
    EndDialog(IDOK);
}
