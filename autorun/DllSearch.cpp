#include "autorun/DllSearch.h"

#include <windows.h>

namespace {

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

}  // namespace

bool RestrictDllSearch()
{
    // Looked up at run time: systems before Windows 7 with its update
    // KB2533623 do not have the call, and a static import would stop the
    // program from starting there.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (proc != nullptr) {
        auto call = reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void (*)()>(proc));
        if (call(LOAD_LIBRARY_SEARCH_SYSTEM32))
            return true;
    }
    return SetDllDirectoryA("") != FALSE;
}
