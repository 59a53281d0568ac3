#include "win/App.h"
#include "win/Dpi.h"

// The GUI entry point of a program built on App. It lives in the library so
// that a program only declares its application object; console programs
// (the tests) never pull this file in.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before the first window: every window is laid out at its monitor's
    // scale, not stretched by the system as a bitmap.
    BecomeDpiAware();
    App* app = App::Current();
    return app != nullptr ? app->Run() : 1;
}
