#include "tests/e2e/Robot.h"

#include <algorithm>

#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>

#include <memory>

namespace robot {

namespace {

// The ids of the processes that Process objects hold, one entry an object.
std::vector<DWORD>& HeldIds()
{
    // Built at the first call, so it exists before any Process object can need it, whatever order
    // static objects are initialised in.
    static std::vector<DWORD> ids;
    return ids;
}

}  // namespace

Process::~Process()
{
    // Destroying the object ends the program. A caller that wants the program to live on must call
    // Release first.
    Kill();
}

// A moved object's process is held by the new object, so the list of
// held ids does not change.
Process::Process(Process&& other) noexcept : info(other.info)
{
    // The source must be left empty, or its destructor would kill the process that the new object
    // now holds.
    other.info = {};
}

Process& Process::operator=(Process&& other) noexcept
{
    // Without this test, assigning an object to itself would kill its own process and then clear
    // the handles. The process held before the assignment is ended, not merely forgotten.
    if (this != &other) {
        Kill();
        info = other.info;
        other.info = {};
    }
    return *this;
}

void Process::Hold()
{
    // A failed Start or Open has a null handle and adds no entry, so both can call this
    // unconditionally.
    if (info.hProcess != nullptr)
        HeldIds().push_back(info.dwProcessId);
}

void Process::LetGo()
{
    std::vector<DWORD>& ids = HeldIds();
    auto held = std::find(ids.begin(), ids.end(), info.dwProcessId);
    // One entry is removed, not all with this id. If one object started pid 500 and another opened
    // it, the list holds 500 twice, and letting go of one still leaves the process held by the
    // other.
    if (held != ids.end())
        ids.erase(held);
}

bool Process::HeldBySomeProcess(DWORD pid)
{
    const std::vector<DWORD>& ids = HeldIds();
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

Process Process::Start(const std::string& exe, const std::string& workingDir, const std::string& arguments)
{
    Process p;
    std::string dir = workingDir;
    if (dir.empty()) {
        size_t slash = exe.find_last_of("\\/");
        if (slash != std::string::npos)
            dir = exe.substr(0, slash);
    }
    std::string command = "\"" + exe + "\"" + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Wine refuses a start now and then with ERROR_INTERNAL_ERROR (the new
    // process failed to come up; seen once in about forty runs of the
    // suite, with the program's file in place): such a start is tried
    // again, a few times, before the test is told.
    const int attempts = 4;
    BOOL started = FALSE;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 1;; ++attempt) {
        started = CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 dir.empty() ? nullptr : dir.c_str(), &startup, &p.info);
        error = started ? ERROR_SUCCESS : GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == attempts)
            break;
        fprintf(stderr, "robot: %s refused to start (error %lu), tried again\n", exe.c_str(),
                static_cast<unsigned long>(error));
        Sleep(250);
    }
    if (!started) {
        // What a test that finds its program not started cannot see.
        DWORD attributes = GetFileAttributesA(exe.c_str());
        fprintf(stderr, "robot: %s did not start: error %lu; the file %s\n", exe.c_str(),
                static_cast<unsigned long>(error),
                attributes == INVALID_FILE_ATTRIBUTES ? "is not there" : "is there");
        p.info = {};
    }
    p.Hold();
    return p;
}

Process Process::StartCommand(const std::string& commandLine)
{
    Process p;
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &p.info)) {
        fprintf(stderr, "robot: %s did not start: error %lu\n", commandLine.c_str(),
                static_cast<unsigned long>(GetLastError()));
        p.info = {};
    }
    p.Hold();
    return p;
}

Process Process::Open(DWORD pid)
{
    Process p;
    // The waits need SYNCHRONIZE, reading the exit code needs the query right, and Kill needs
    // PROCESS_TERMINATE. An opened process is ended by the destructor just like a started one.
    p.info.hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    if (p.info.hProcess != nullptr)
        p.info.dwProcessId = pid;
    p.Hold();
    return p;
}

bool Process::WaitExit(DWORD timeoutMs, DWORD& exitCode) const
{
    // False means no process, a timeout or a failed wait. exitCode then keeps the caller's value.
    if (info.hProcess == nullptr || WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(info.hProcess, &exitCode) != 0;
}

bool Process::Running() const
{
    // A zero timeout only asks for the state: a process handle is signalled once the process has
    // ended, so WAIT_TIMEOUT means it is still running.
    return info.hProcess != nullptr && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
}

void Process::Release()
{
    if (info.hProcess == nullptr)
        return;
    // LetGo looks up the id in info, so it must come before info is cleared. The process itself is
    // left running.
    LetGo();
    if (info.hThread != nullptr)
        CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    info = {};
}

bool Process::Kill()
{
    // Holding nothing counts as success, which makes repeated calls and the destructor of a
    // moved-from object harmless.
    if (info.hProcess == nullptr)
        return true;
    if (Running())
        TerminateProcess(info.hProcess, 1);
    // TerminateProcess returns before the process is really gone, so the end is waited for here.
    // The handles are closed even when that wait fails, after which this object can no longer
    // reach the process.
    bool ended = WaitForSingleObject(info.hProcess, DefaultTimeoutMs) == WAIT_OBJECT_0;
    Release();
    return ended;
}

// Lists running programs outside the Windows directory, apart from this process. Processes that
// cannot be opened or named are left out, and a failed snapshot gives an empty list.
std::vector<RunningProgram> OtherPrograms()
{
    std::vector<RunningProgram> programs;
    char windows[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return programs;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        char image[MAX_PATH] = "";
        DWORD size = MAX_PATH;
        bool named = QueryFullProcessImageNameA(process, 0, image, &size) != 0;
        CloseHandle(process);
        if (!named)
            continue;
        // The backslash test makes the prefix end at a folder boundary. With "C:\Windows" (length
        // 10), "C:\Windows\notepad.exe" has a backslash at index 10 and matches, while
        // "C:\WindowsOld\a.exe" has an "O" there and does not.
        bool system = length > 0 && _strnicmp(image, windows, length) == 0 && image[length] == '\\';
        // cmd.exe lives in the Windows directory but is still listed; OpenThroughShell, for one,
        // starts it.
        if (system && _stricmp(entry.szExeFile, "cmd.exe") != 0)
            continue;
        programs.push_back({entry.th32ProcessID, image});
    }
    CloseHandle(snapshot);
    return programs;
}

namespace {

// Whether window belongs to process pid; any process's when pid is 0.
bool OwnedBy(HWND window, DWORD pid)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return pid == 0 || owner == pid;
}

// A null title or class name matches any.
struct TopSearch {
    const std::string* title;
    const std::string* className;
    DWORD pid;
    HWND found;
};

// Returning TRUE continues the enumeration and FALSE stops it at the first match. The text is
// compared last because Text sends messages that the window's own thread must answer, and the
// earlier tests spare unrelated windows that.
BOOL CALLBACK MatchTop(HWND window, LPARAM data)
{
    TopSearch* search = reinterpret_cast<TopSearch*>(data);
    if (!IsWindowVisible(window) || !OwnedBy(window, search->pid))
        return TRUE;
    if (search->className != nullptr && ClassName(window) != *search->className)
        return TRUE;
    if (search->title != nullptr && Text(window) != *search->title)
        return TRUE;
    search->found = window;
    return FALSE;
}

struct ChildSearch {
    int id;
    HWND found;
};

// EnumChildWindows also visits children of children, so this finds a control at any depth.
BOOL CALLBACK MatchChild(HWND window, LPARAM data)
{
    ChildSearch* search = reinterpret_cast<ChildSearch*>(data);
    if (GetDlgCtrlID(window) != search->id)
        return TRUE;
    search->found = window;
    return FALSE;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

// A message box is a dialog of the system's dialog class with a static
// text of id 0xFFFF.
BOOL CALLBACK MatchBox(HWND window, LPARAM data)
{
    BoxSearch* search = reinterpret_cast<BoxSearch*>(data);
    if (!IsWindowVisible(window) || ClassName(window) != "#32770" || !OwnedBy(window, search->pid))
        return TRUE;
    if (GetDlgItem(window, 0xFFFF) == nullptr)
        return TRUE;
    search->found = window;
    return FALSE;
}

// Returns TRUE even after a match, since it gathers the captions of all visible buttons rather
// than looking for one.
BOOL CALLBACK CollectButtons(HWND window, LPARAM data)
{
    auto* buttons = reinterpret_cast<std::vector<std::string>*>(data);
    if (ClassName(window) == "Button" && IsWindowVisible(window))
        buttons->push_back(Text(window));
    return TRUE;
}

}  // namespace

HWND FindTopWindow(const std::string& title, DWORD pid)
{
    TopSearch search = {&title, nullptr, pid, nullptr};
    EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindTopWindowOfClass(const std::string& className, DWORD pid)
{
    TopSearch search = {nullptr, &className, pid, nullptr};
    EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives the full path of the process's program, or an empty string when the process cannot be
// opened or queried. On success size is the length without the terminator.
std::string ProcessImage(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return "";
    char image[MAX_PATH * 4];
    DWORD size = sizeof image;
    std::string name = QueryFullProcessImageNameA(process, 0, image, &size) ? std::string(image, size) : "";
    CloseHandle(process);
    return name;
}

// Finds a window by class and by the program behind it, for when the pid is not known. The image
// path is compared whole and with case, so it must be spelled as ProcessImage returns it.
HWND FindTopWindowOfProgram(const std::string& className, const std::string& image)
{
    struct Search {
        const std::string* className;
        const std::string* image;
        HWND found;
    } search = {&className, &image, nullptr};
    // A lambda without captures converts to the plain callback pointer EnumWindows takes, so the
    // search state has to travel through the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(window) || ClassName(window) != *s->className)
                return TRUE;
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (ProcessImage(pid) != *s->image)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Process OpenThroughShell(const std::string& file)
{
    char system[MAX_PATH] = "";
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // The command start takes its first quoted argument as a window title, so the empty pair of
    // quotes keeps the file name from being read as one. The returned object holds cmd.exe, not
    // the program that opens the file, so killing it does not end that program.
    return Process::Start(std::string(system, length) + "\\cmd.exe", "", " /c start \"\" \"" + file + "\"");
}

HWND WaitWindow(const std::string& title, DWORD pid, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitFor([&] { return (found = FindTopWindow(title, pid)) != nullptr; }, timeoutMs);
    return found;
}

// Takes the first visible top-level window of the process, whatever its title or class. Returns
// null when none appears in time.
HWND WaitProcessWindow(DWORD pid, DWORD timeoutMs)
{
    TopSearch search = {nullptr, nullptr, pid, nullptr};
    WaitFor(
        [&] {
            EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

bool WaitGone(HWND window, DWORD timeoutMs)
{
    // A window that is merely hidden counts as gone too.
    return WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

HWND Control(HWND window, int id)
{
    // GetDlgItem sees direct children only. Controls on a nested page are found by the search
    // below, so a direct child wins when the same id occurs at both levels.
    HWND direct = GetDlgItem(window, id);
    if (direct != nullptr)
        return direct;
    ChildSearch search = {id, nullptr};
    EnumChildWindows(window, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string Text(HWND window)
{
    // WM_GETTEXT works across processes for every window class; the
    // system copies the text.
    LRESULT n = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0)
        return "";
    // The length excludes the terminator but WM_GETTEXT writes one, so "Next" (4) needs 5
    // characters. The text may change between the two messages, so the final size comes from what
    // the second one actually copied.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    LRESULT got = SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

bool Enabled(HWND window) { return IsWindowEnabled(window) != 0; }

bool Checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string ClassName(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

PausedProcess::PausedProcess(DWORD pid)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    // The snapshot holds the threads of the whole system whatever pid is asked for, so each
    // entry's owner has to be checked.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread == nullptr)
            continue;
        // A thread that could not be suspended is not kept, so the destructor resumes exactly
        // those whose suspend count was raised here.
        if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
            CloseHandle(thread);
            continue;
        }
        threads.push_back(thread);
    }
    CloseHandle(snapshot);
}

PausedProcess::~PausedProcess()
{
    for (HANDLE thread : threads) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
}

// Posts the click and returns at once. If the click opens a modal box, a sent message would not
// return until that box closed, and the test could never answer it.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// Returns after the button's handler has run, or after the timeout. The caller is not told which
// of the two happened.
void ClickNow(HWND button)
{
    DWORD_PTR ignored;
    SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, DefaultTimeoutMs, &ignored);
}

void Type(HWND edit, const std::string& text)
{
    // Replaces the whole content of the control instead of adding to it, and produces no key
    // messages.
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// GetFocus reports only on the calling thread's own input queue, so the focus of another program
// is read through its thread's GUI information. Null means that the query failed or that no window
// there has the focus.
HWND Focus(HWND window)
{
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!GetGUIThreadInfo(thread, &gui))
        return nullptr;
    return gui.hwndFocus;
}

// Posts the key straight to the focused control, so the window need not be in front. The system's
// key state does not change, so held modifiers cannot be imitated this way; SendKey does that.
void PressKey(HWND window, UINT virtualKey)
{
    HWND target = Focus(window);
    if (target == nullptr)
        target = window;
    UINT scan = MapVirtualKeyA(virtualKey, 0);
    // The low word is the repeat count and the scan code starts at bit 16. On release, bits 30 and
    // 31 say that the key was down and is now going up. A scan code of 0x1C gives 0x001C0001 for
    // down and 0xC01C0001 for up.
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

namespace {

INPUT KeyInput(UINT virtualKey, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    switch (virtualKey) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
        // The arrows and the keys beside them are the extended keys, not
        // the numeric pad's.
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    default:
        break;
    }
    if (up)
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
    return input;
}

}  // namespace

// Injected input goes to whichever window has the focus in front, so call BringToFront or
// WaitFocus first. Passing all events in one SendInput call keeps other input from falling between
// them; with shift they are shift down, key down, key up, shift up.
void SendKey(UINT virtualKey, bool shift)
{
    std::vector<INPUT> inputs;
    if (shift)
        inputs.push_back(KeyInput(VK_SHIFT, false));
    inputs.push_back(KeyInput(virtualKey, false));
    inputs.push_back(KeyInput(virtualKey, true));
    if (shift)
        inputs.push_back(KeyInput(VK_SHIFT, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool BringToFront(HWND window, DWORD timeoutMs)
{
    return WaitFor(
        [&] {
            // The system may refuse or delay SetForegroundWindow, so success is judged by a later
            // look at the real foreground window, and the request is repeated until then.
            if (GetForegroundWindow() == window)
                return true;
            SetForegroundWindow(window);
            return false;
        },
        timeoutMs);
}

bool WaitFocus(HWND window, HWND control, DWORD timeoutMs)
{
    // Both are needed: a thread can keep a focused control while its window is in the background,
    // where injected keys would not reach it.
    return WaitFor([&] { return GetForegroundWindow() == window && Focus(window) == control; }, timeoutMs);
}

void Close(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool CloseAndWaitEnd(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The process is opened before the close is posted; afterwards it could already have ended and
    // its id be unusable. When the wait fails, the destructor of program still ends the process,
    // so it does not outlive this call.
    Process program = Process::Open(pid);
    Close(window);
    DWORD exitCode = 0;
    return program.WaitExit(DefaultTimeoutMs, exitCode);
}

bool WaitMessageBox(MessageBoxView& box, DWORD pid, DWORD timeoutMs)
{
    BoxSearch search = {pid, nullptr};
    bool found = WaitFor(
        [&] {
            search.found = nullptr;
            EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    // On a timeout box is left as the caller passed it.
    if (!found)
        return false;
    box.window = search.found;
    box.caption = Text(search.found);
    box.text = Text(GetDlgItem(search.found, 0xFFFF));
    // The view may be reused from an earlier box, and CollectButtons only appends.
    box.buttons.clear();
    EnumChildWindows(search.found, CollectButtons, reinterpret_cast<LPARAM>(&box.buttons));
    return true;
}

void Answer(const MessageBoxView& box, int buttonId)
{
    // Without a child of that id, the command such a button would send is posted to the box
    // directly. Either way the answer is only posted, so the box may still be open on return.
    HWND button = GetDlgItem(box.window, buttonId);
    if (button != nullptr)
        Click(button);
    else
        PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
}

// Gives an empty Pixels on a null bitmap or a failed or partial read, so callers can test
// colours.empty().
Pixels BitmapPixels(HBITMAP bitmap)
{
    Pixels p;
    BITMAP info = {};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0)
        return p;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for rows from the top down, so index 0 is the top left pixel. At 32
    // bits a pixel the rows need no padding, and one DWORD holds one pixel.
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> bgr(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), bgr.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight)
        return p;
    p.width = info.bmWidth;
    p.height = info.bmHeight;
    p.colours.reserve(bgr.size());
    // The DIB value has red in bits 16 to 23, while a COLORREF has it in the lowest byte.
    // 0x00FF8000 is red FF, green 80, blue 00 and becomes 0x000080FF.
    for (DWORD v : bgr)
        p.colours.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    return p;
}

namespace {

// A copy of a rectangle of source, read back once it is no longer selected.
Pixels CopyOf(HDC source, int x, int y, int width, int height)
{
    HDC memory = CreateCompatibleDC(source);
    // Made to match source, not memory: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    SelectObject(memory, old);
    Pixels p = BitmapPixels(bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return p;
}

}  // namespace

// The area is in screen coordinates, with right and bottom exclusive as in any RECT.
Pixels ScreenPixels(const RECT& area)
{
    HDC screen = GetDC(nullptr);
    Pixels p = CopyOf(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
    ReleaseDC(nullptr, screen);
    return p;
}

Pixels ScreenOfClient(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    // The RECT is passed as its two corner points to turn client into screen coordinates. The copy
    // is taken from the screen, so it includes whatever other window lies on top.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return ScreenPixels(client);
}

Pixels ClientPixels(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    Pixels p = CopyOf(dc, 0, 0, client.right, client.bottom);
    ReleaseDC(window, dc);
    return p;
}

namespace {

bool FlatOnScreen(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    Pixels p = ScreenPixels(r);
    // A failed copy counts as flat, so WaitPainted keeps waiting instead of taking it for a
    // painted control.
    if (p.colours.empty())
        return true;
    return std::all_of(p.colours.begin(), p.colours.end(), [&](COLORREF c) { return c == p.colours[0]; });
}

// A control that always draws something: a frame, a box or a border.
bool DrawsItself(HWND control)
{
    std::string name = ClassName(control);
    return _stricmp(name.c_str(), "Button") == 0 || _stricmp(name.c_str(), "Edit") == 0;
}

BOOL CALLBACK AddVisibleChild(HWND child, LPARAM list)
{
    if (IsWindowVisible(child))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

}  // namespace

// Forces a full repaint, then waits until the picture stops changing and no visible child is still
// waiting to be drawn. The children and the window's rectangle are taken once, so controls shown
// later or a move of the window are not followed.
bool WaitPainted(HWND window, DWORD timeoutMs)
{
    if (!IsWindow(window))
        return false;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<HWND> children;
    EnumChildWindows(window, AddVisibleChild, reinterpret_cast<LPARAM>(&children));
    RECT area;
    GetWindowRect(window, &area);
    Pixels before;
    return WaitFor(
        [&] {
            DWORD_PTR ignored = 0;
            // WM_NULL does nothing, but an answer shows that the window's thread is handling
            // messages. The timeout keeps a hung program from blocking the test.
            if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, DefaultTimeoutMs, &ignored))
                return false;
            Pixels now = ScreenPixels(area);
            // Two successive copies must be equal. The first pass compares with an empty picture
            // and so can never settle.
            bool settled = !now.colours.empty() && now.colours == before.colours;
            before = now;
            if (!settled)
                return false;
            for (HWND child : children) {
                RECT r;
                // A non-empty update region means a paint is still owed. FALSE leaves the
                // background alone, so the check does not alter what it looks at.
                if (GetUpdateRect(child, &r, FALSE))
                    return false;
                // A button or edit box in one single colour has not been drawn yet. Other classes
                // are exempt, since an empty label may rightly be flat.
                if (DrawsItself(child) && FlatOnScreen(child))
                    return false;
            }
            return true;
        },
        timeoutMs);
}

bool SaveScreenshot(const std::string& path)
{
    Pixels screen = ScreenPixels(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    if (screen.colours.empty())
        return false;

    // Rows bottom-up, three bytes a pixel, each row padded to four bytes.
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = screen.width;
    header.biHeight = screen.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rounds the row up to a multiple of four: a width of 1366 needs 4098 bytes, and (4098 + 3)
    // with the low two bits cleared gives 4100. The extra bytes stay zero.
    size_t stride = (static_cast<size_t>(screen.width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<unsigned char> pixels(stride * screen.height);
    for (int y = 0; y < screen.height; ++y) {
        // The top row of the screen goes last in the buffer, matching the positive height in the
        // header.
        unsigned char* row = pixels.data() + stride * (screen.height - 1 - y);
        for (int x = 0; x < screen.width; ++x) {
            COLORREF c = screen.At(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, as a 24-bit bitmap has no colour table.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    bool ok = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&header, sizeof header, 1, out) == 1 &&
              fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // because buffered bytes may reach the disk only then.
    return fclose(out) == 0 && ok;
}

COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

std::string ScreenshotPath(const std::string& name)
{
    const char* dir = getenv("KIT_SCREENSHOTS");
    // Without the environment variable, or with an empty one, screenshots go to the current
    // directory.
    std::string folder = dir != nullptr && dir[0] != 0 ? dir : ".";
    // A host path: Wine shows the host's root as drive Z:.
    if (folder[0] == '/')
        folder = "Z:" + folder;
    // The result is ignored because the call also fails when the folder already exists. Just the
    // last level is created, so its parent must be there.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\" + name;
}

}  // namespace robot
