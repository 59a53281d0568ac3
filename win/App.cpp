#include "win/App.h"

#include "win/FrameWindow.h"

App* App::current = nullptr;

App::App()
{
    current = this;
}

App::~App()
{
    if (current == this)
        current = nullptr;
}

bool App::OnIdle(long)
{
    return false;
}

int App::Run()
{
    if (!InitInstance())
        return ExitInstance();

    MSG msg;
    long idleCount = 0;
    for (;;) {
        while (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idleCount))
            ++idleCount;
        // -1 means an invalid argument, which cannot happen with a null
        // window; treat it like the quit message rather than spin.
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        idleCount = 0;
    }
    return ExitInstance();
}

HWND App::OwnerWindow() const
{
    if (mainWindow != nullptr && mainWindow->Handle() != nullptr)
        return mainWindow->Handle();
    return GetActiveWindow();
}
