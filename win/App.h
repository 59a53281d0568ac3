#pragma once

#include <windows.h>

class FrameWindow;

// The program's one application object, in the role the framework's
// application class plays: the entry point calls Run on the object that was
// constructed last, Run calls InitInstance, then pumps messages until the
// quit message arrives, and ends with ExitInstance, whose result is the
// process's exit code.
//
// A program declares exactly one object of a derived class at namespace
// scope; tests may construct their own while no other exists.
class App {
public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The object that Run belongs to, or null before one is constructed.
    static App* Current() { return current; }

    // Start-up. False skips the message loop and goes straight to
    // ExitInstance.
    virtual bool InitInstance() { return true; }
    // Shut-down; the result becomes the process's exit code.
    virtual int ExitInstance() { return 0; }
    // Called while the queue is empty, with the number of calls since the
    // last message; true asks for another call before waiting.
    virtual bool OnIdle(long idleCount);

    int Run();

    // Ends the message loop once the messages queued before it are handled.
    static void PostQuit(int exitCode) { PostQuitMessage(exitCode); }

    // The window that owns the others. A frame window that is destroyed
    // takes itself out of here, so the pointer never outlives its window.
    FrameWindow* MainWindow() const { return mainWindow; }
    void SetMainWindow(FrameWindow* window) { mainWindow = window; }

    // Owner for message boxes and modal dialogs: the main window, else the
    // thread's active window, else none.
    HWND OwnerWindow() const;

    static HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

private:
    static App* current;
    FrameWindow* mainWindow = nullptr;
};
