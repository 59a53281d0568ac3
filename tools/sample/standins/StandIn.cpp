// A stand-in for one of the product's programs: a window that names the
// program and shows the file or arguments it was started with, so that a
// shortcut, a file type or a test can see what it launched.
//
// Built twice, with STANDIN_TITLE naming the engine or the editor.
#include <windows.h>

#ifndef STANDIN_TITLE
#error STANDIN_TITLE names the program this build stands in for
#endif

namespace {

const char windowClass[] = "QuorvexStandIn";
// Id of the static control that holds the arguments, for tests to read.
constexpr int ArgumentsId = 100;

// The command line without the program's own name, which may be quoted.
const char* ArgumentsOf(const char* commandLine)
{
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        while (*p != 0 && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p != 0 && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

void OnCreate(HWND window)
{
    const char* arguments = ArgumentsOf(GetCommandLineA());
    if (*arguments == 0)
        arguments = "(no file or arguments)";
    HWND text = CreateWindowExA(0, "STATIC", arguments, WS_CHILD | WS_VISIBLE | SS_LEFT, 16, 48, 560, 120,
                                window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ArgumentsId)),
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

void OnPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const char heading[] = STANDIN_TITLE " - stand-in program of the Quorvex sample product";
    TextOutA(dc, 16, 16, heading, static_cast<int>(sizeof(heading) - 1));
    SelectObject(dc, oldFont);
    EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = windowClass;
    if (!RegisterClassA(&wc))
        return 1;
    HWND window = CreateWindowExA(0, windowClass, STANDIN_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  600, 220, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
