#include "win/DllSearch.h"

#include <windows.h>

#include <commctrl.h>
#include <string.h>

namespace {

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
using InitCommonControlsExCall = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);


// GetProcAddress gives every entry one type; a cast through void (*)()
// tells the compiler that the real type is known.
template <class Call>
Call EntryOf(HMODULE module, const char* name)
{
    FARPROC proc = module != nullptr ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

bool RestrictDllSearch()
{
    // Looked up at run time: systems before Windows 7 with its update
    // KB2533623 do not have the call, and a static import would stop the
    // program from starting there.
    auto call = EntryOf<SetDefaultDllDirectoriesCall>(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
    if (call != nullptr && call(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return true;
    return SetDllDirectoryA("") != FALSE;
}

HMODULE LoadSystemLibrary(const char* fileName)
{
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n + 1 + strlen(fileName) + 1 > MAX_PATH)
        return nullptr;
    strcat(path, "\\");
    strcat(path, fileName);
    return LoadLibraryA(path);
}

bool LoadCommonControls()
{
    // Kept for the whole run: the classes it registers live in it.
    HMODULE library = LoadSystemLibrary("comctl32.dll");
    auto init = EntryOf<InitCommonControlsExCall>(library, "InitCommonControlsEx");
    if (init == nullptr)
        return false;
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    return init(&controls) != FALSE;
}
