#include "autorun/HandCursor.h"

#include <string.h>

namespace {

// The help program's pointing hand, the cursor links had before the system
// had one of its own.
const char HelpProgram[] = "\\winhlp32.exe";
constexpr int HelpHandCursor = 106;

HCURSOR handCursor = nullptr;
bool handCursorLooked = false;

}  // namespace

HCURSOR CopyProgramCursor(const char* path, int id)
{
    // As data: a file that someone put in the Windows directory in place of
    // the help program must not get to run code in the launcher.
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return nullptr;
    HCURSOR cursor = nullptr;
    HCURSOR shared = LoadCursorA(module, MAKEINTRESOURCEA(id));
    if (shared != nullptr)
        cursor = reinterpret_cast<HCURSOR>(CopyIcon(reinterpret_cast<HICON>(shared)));
    FreeLibrary(module);
    return cursor;
}

HCURSOR HandCursor()
{
    if (handCursorLooked)
        return handCursor;
    handCursorLooked = true;

    char path[MAX_PATH];
    UINT n = GetWindowsDirectoryA(path, MAX_PATH);
    if (n > 0 && n + sizeof HelpProgram <= MAX_PATH) {
        strcat(path, HelpProgram);
        handCursor = CopyProgramCursor(path, HelpHandCursor);
    }
    if (handCursor == nullptr)
        handCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
    return handCursor;
}
