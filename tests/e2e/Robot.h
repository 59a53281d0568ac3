#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Drives the kit's programs through their real windows, as a user would:
// starts a program, finds its windows and their controls by the templates'
// ids, reads texts and states, clicks, types and presses keys, answers
// message boxes after reading them, and saves screenshots. Every wait is
// bounded: a condition is polled until it holds or the deadline passes.
//
// Windows of other processes are reachable because the test prefix gives
// every process one shared virtual desktop.
namespace robot {

// How long a wait may take before it counts as a failure.
constexpr DWORD DefaultTimeoutMs = 20000;

// A started program; the destructor kills it if it still runs and waits
// for its end. The ids of the processes that objects of this class hold
// are known (HeldBySomeProcess), so that the scenarios can tell a program
// they keep running from one left over.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts exe with the given working directory (exe's own when empty);
    // arguments follow the quoted program name as given, blanks included.
    static Process Start(const std::string& exe, const std::string& workingDir = "",
                         const std::string& arguments = "");
    // Starts a command line as it stands, the program found as
    // CreateProcess finds it without a program name: a quoted path, or
    // an unquoted one tried at each blank from the left. The working
    // directory is this program's.
    static Process StartCommand(const std::string& commandLine);
    // A process that another one started (Setup, started by the launcher),
    // held as if started here; not started when it cannot be opened.
    static Process Open(DWORD pid);

    bool Started() const { return info.hProcess != nullptr; }
    DWORD Id() const { return info.dwProcessId; }
    // Waits for the end; false on time-out.
    bool WaitExit(DWORD timeoutMs, DWORD& exitCode) const;
    bool Running() const;
    // Ends the process if it still runs and waits for its end, bounded;
    // false when it did not end.
    bool Kill();

    // Whether a Process object of this program holds process pid.
    static bool HeldBySomeProcess(DWORD pid);
    // Lets the program run on after this object goes (a scenario that ends
    // with the prefix cut off around it).
    void Release();

private:
    void Hold();
    void LetGo();

    PROCESS_INFORMATION info = {};
};

// A program running beside this one in the prefix.
struct RunningProgram {
    DWORD pid = 0;
    std::string image;  // its file's full path
};
// Every process of the prefix but this one and the system's own (those
// whose file lies in the Windows directory), and the command interpreter
// too: it runs the uninstaller's self-removal batch.
std::vector<RunningProgram> OtherPrograms();

// Holds every thread of a process still while it lives, so that a state
// that passes in a moment (a file in the middle of its copy) stays while
// the test takes its picture and posts its input. Nothing may be sent to
// the process's windows meanwhile: they would not answer.
class PausedProcess {
public:
    explicit PausedProcess(DWORD pid);
    ~PausedProcess();
    PausedProcess(const PausedProcess&) = delete;
    PausedProcess& operator=(const PausedProcess&) = delete;

    // Whether at least one thread was found and stopped.
    bool Paused() const { return !threads.empty(); }

private:
    std::vector<HANDLE> threads;
};

// Polls condition until it holds or timeoutMs pass; whether it held.
template <class Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = DefaultTimeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

// A visible top-level window whose title is exactly title (of process
// pid when pid is not 0), waiting for it to appear; null on time-out.
HWND WaitWindow(const std::string& title, DWORD pid = 0, DWORD timeoutMs = DefaultTimeoutMs);
// A visible top-level window with that title, now; null when there is none.
HWND FindTopWindow(const std::string& title, DWORD pid = 0);
// A visible top-level window of that window class (of process pid when pid
// is not 0), now: a tooltip, a dialog; null when there is none.
HWND FindTopWindowOfClass(const std::string& className, DWORD pid = 0);
// A visible top-level window of that class whose process runs the program
// file image (its full path, as the system reports it), now; null when
// there is none. For a program that another one started (the shell).
HWND FindTopWindowOfProgram(const std::string& className, const std::string& image);
// The full path of process pid's program file; empty when it cannot be had.
std::string ProcessImage(DWORD pid);
// Opens file as a user does from a command prompt: cmd /c start "" file,
// with the command interpreter in the system's code page, whatever this
// program's. The shell finds the program to open it with (a shortcut's
// target), and cmd ends when it has started it.
Process OpenThroughShell(const std::string& file);
// A visible top-level window of process pid, whatever its title, waiting
// for it to appear; null on time-out.
HWND WaitProcessWindow(DWORD pid, DWORD timeoutMs = DefaultTimeoutMs);
// Waits until window is gone (destroyed or hidden).
bool WaitGone(HWND window, DWORD timeoutMs = DefaultTimeoutMs);

// The control with that id anywhere below window (pages keep their
// controls in a child panel); null when there is none.
HWND Control(HWND window, int id);
std::string Text(HWND window);
bool Enabled(HWND window);
bool Checked(HWND button);
std::string ClassName(HWND window);

// Clicks a button without waiting for what the click starts (a modal box
// must not block the robot).
void Click(HWND button);
// Clicks and waits until the click is handled: only for clicks that open
// nothing modal.
void ClickNow(HWND button);
// Replaces an edit control's text as typing would, so the program sees
// the change notifications.
void Type(HWND edit, const std::string& text);
// Presses and releases a key (VK_RETURN, VK_ESCAPE) on the control that has
// the keyboard focus in window's thread.
void PressKey(HWND window, UINT virtualKey);
// The control with the keyboard focus in window's thread.
HWND Focus(HWND window);

// The real keyboard: a key pressed and released through the system's input
// queue (SendInput), with Shift held around it when shift is set. It goes
// where a user's key goes: to the focused control of the foreground
// window, through its thread's message loop (and so the dialog manager).
// Posting WM_KEYDOWN (PressKey) skips the keyboard state that the dialog
// manager reads for Shift+Tab.
void SendKey(UINT virtualKey, bool shift = false);
// Makes window (a top-level window of any process) the foreground window,
// so that SendKey reaches it; waits, bounded, until it is. False when it
// did not become the foreground.
bool BringToFront(HWND window, DWORD timeoutMs = DefaultTimeoutMs);
// Waits until window is the foreground window and control has the focus in
// its thread: the state a key may be sent in.
bool WaitFocus(HWND window, HWND control, DWORD timeoutMs = DefaultTimeoutMs);
// Asks the window to close, as its close box does.
void Close(HWND window);
// Closes a program's window as Close does and waits, bounded, for the end
// of its process; whether it ended.
bool CloseAndWaitEnd(HWND window);

// A message box: its caption, its text and its buttons.
struct MessageBoxView {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
};
// Waits for a message box of process pid (any when 0) to appear.
bool WaitMessageBox(MessageBoxView& box, DWORD pid = 0, DWORD timeoutMs = DefaultTimeoutMs);
// Presses the box's button with that id (IDOK, IDYES, IDRETRY, ...).
void Answer(const MessageBoxView& box, int buttonId);

// Pixels read back from the display, top row first, as COLORREF values.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
};
// A bitmap's pixels (empty when it cannot be read).
Pixels BitmapPixels(HBITMAP bitmap);
// What the screen shows inside area (screen coordinates).
Pixels ScreenPixels(const RECT& area);
// What the screen shows of window's client area.
Pixels ScreenOfClient(HWND window);
// The client area as the window's own device context holds it.
Pixels ClientPixels(HWND window);

// Paints window and its children now and waits, bounded, until the screen
// shows the paint: every visible button and edit control drawn (not one
// flat colour) and the window's area unchanged between two looks, each
// after its thread has answered a message. Wine draws a window into memory
// of its own process and puts that on the screen only when the thread goes
// idle, so a picture taken right after the paint can miss controls.
bool WaitPainted(HWND window, DWORD timeoutMs = DefaultTimeoutMs);
// Saves the whole screen as a 24-bit BMP file; false when it cannot.
bool SaveScreenshot(const std::string& path);
// The colour of one screen pixel.
COLORREF ScreenPixel(int x, int y);

// Where screenshots go: KIT_SCREENSHOTS when set, else the current
// directory. The folder is created.
std::string ScreenshotPath(const std::string& name);

}  // namespace robot
