#include "autorun/AutorunApp.h"

#include <objbase.h>

#include "autorun/AutorunDialog.h"
#include "win/DllSearch.h"

bool AutorunApp::InitInstance()
{
    // First of all: the launcher runs from a CD or a download folder, where
    // anyone may have left a DLL named like one the system loads on demand.
    RestrictDllSearch();
    LoadCommonControls();
    // COM on the window's thread: a screen reader's calls into the links'
    // accessible objects come through it, and the shell, which starts
    // Setup, asks for it too. It stays until the process ends: under Wine
    // 8, CoUninitialize faults once a reader in another process has held
    // one of the objects.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    AutorunDialog dialog;
    dialog.DoModal();
    // However the window ended (QUIT ends it without a quit message), the
    // application's loop must end too.
    PostQuit(0);
    return true;
}
