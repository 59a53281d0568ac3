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

UnknownFilesDialog::UnknownFilesDialog(const Str& installDir)
    : Dialog(IDD_UNKNOWN_FILES, nullptr), installDir(installDir)
{
}

bool UnknownFilesDialog::OnInitDialog()
{
    ScanInstallDirectory(installDir + Str("\\"), Str(), Item(IDC_UNKNOWN_FILES_LIST));
    if (SendMessageA(Item(IDC_UNKNOWN_FILES_LIST), LB_GETCOUNT, 0, 0) == 0)
        EndDialog(IDCANCEL);
    return true;
}

void UnknownFilesDialog::OnOK()
{
    // A fresh walk: what is on disk now, not what the list shows.
    ScanInstallDirectory(installDir + Str("\\"), Str(), nullptr);
    EndDialog(IDOK);
}
