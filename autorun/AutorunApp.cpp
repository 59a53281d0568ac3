#include "autorun/AutorunApp.h"

#include "autorun/AutorunDialog.h"
#include "win/DllSearch.h"

bool AutorunApp::InitInstance()
{
    // First of all: the launcher runs from a CD or a download folder, where
    // anyone may have left a DLL named like one the system loads on demand.
    RestrictDllSearch();
    LoadCommonControls();

    AutorunDialog dialog;
    dialog.DoModal();
    // However the window ended (QUIT ends it without a quit message), the
    // application's loop must end too.
    PostQuit(0);
    return true;
}
