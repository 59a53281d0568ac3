#include "setup/UnknownFilesDialog.h"

#include "setup/resources/Resource.h"
#include "uninstall/LeftoverFiles.h"

UnknownFilesDialog::UnknownFilesDialog(const Str& installDir, const InstallPlan& log, HWND owner)
    : Dialog(IDD_UNKNOWN_FILES, owner), installDir(installDir), log(log)
{
}

bool UnknownFilesDialog::OnInitDialog()
{
    DynArray<Str> left;
    ScanLeftoverFiles(installDir, log, &left);
    HWND files = Item(IDC_UNKNOWN_FILES_LIST);
    char label[64] = "";
    GetWindowTextA(GetWindow(files, GW_HWNDPREV), label, sizeof label);
    list.SetAccessibleName(label);
    list.Attach(files);
    for (int i = 0; i < left.Count(); ++i)
        SendMessageA(files, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(left[i].CStr()));
    if (left.Count() == 0)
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
    ScanLeftoverFiles(installDir, log, nullptr);
    EndDialog(IDOK);
}
