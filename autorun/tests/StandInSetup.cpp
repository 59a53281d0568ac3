#include <windows.h>

#include "win/App.h"
#include "win/FrameWindow.h"

// Stands in for Setup.exe in the launcher's tests: a window titled
// "Stand-in Setup" whose one static control (id 100) shows the program's
// working directory; closing the window ends the program.

namespace {

constexpr int WorkingDirText = 100;

class StandInWindow : public FrameWindow {
protected:
    void OnDestroy() override { App::PostQuit(0); }
};

class StandInApp : public App {
public:
    bool InitInstance() override
    {
        if (!window.Create("Stand-in Setup", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, 40, 40, 400, 120))
            return false;
        char dir[MAX_PATH] = "";
        GetCurrentDirectoryA(MAX_PATH, dir);
        CreateWindowExA(0, "Static", dir, WS_CHILD | WS_VISIBLE, 8, 8, 380, 40, window.Handle(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(WorkingDirText)), App::Instance(), nullptr);
        return true;
    }

private:
    StandInWindow window;
};

StandInApp standInApp;

}  // namespace
