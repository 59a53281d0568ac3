#include "autorun/AutorunApp.h"

#include <windows.h>

#include <commctrl.h>

#include "autorun/AutorunDialog.h"
#include "autorun/DllSearch.h"

bool AutorunApp::InitInstance()
{
    // First of all: the launcher runs from a CD or a download folder, where
    // anyone may have left a DLL named like one the system loads on demand.
    RestrictDllSearch();

    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    AutorunDialog dialog;
    dialog.DoModal();
    // However the window ended (QUIT ends it without a quit message), the
    // application's loop must end too.
    PostQuit(0);
    return true;
}
