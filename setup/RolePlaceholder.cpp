#include "setup/SetupApp.h"

#include <windows.h>

#include "win/FrameWindow.h"

// Stand-ins for the two roles until the wizard and the uninstaller land:
// each shows that its role started (the background window with the role's
// title) and returns when that window is closed. Replace a function here by
// the real role and delete it from this file.

namespace {

void WaitForMainWindowToClose(App& app)
{
    MSG msg;
    while (app.MainWindow() != nullptr && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}

void SetupApp::RunWizard()
{
    WaitForMainWindowToClose(*this);
}

void SetupApp::RunUninstall()
{
    WaitForMainWindowToClose(*this);
}
