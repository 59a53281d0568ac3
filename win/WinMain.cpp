#include "win/App.h"

// The GUI entry point of a program built on App. It lives in the library so
// that a program only declares its application object; console programs
// (the tests) never pull this file in.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    App* app = App::Current();
    return app != nullptr ? app->Run() : 1;
}
