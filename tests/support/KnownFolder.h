#pragma once

#include <shlobj.h>
#include <windows.h>

#include <string>

// A known folder's path as the shell gives it (KF_FLAG_DONT_VERIFY: also
// one not made yet), in the program's code page; empty when the system has
// none.
inline std::string KnownFolderPath(REFKNOWNFOLDERID id)
{
    wchar_t* wide = nullptr;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide) != S_OK)
        return "";
    char buffer[3 * MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, sizeof buffer, nullptr, nullptr);
    CoTaskMemFree(wide);
    return buffer;
}
