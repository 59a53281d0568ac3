#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

// What a saved shortcut holds, read back through a fresh link object of the
// shell (needs ole32, shell32 and uuid).
struct ShortcutFile {
    bool loaded = false;
    std::string target;
    std::string workingDirectory;
    std::string arguments;
    std::string iconFile;
    int iconIndex = -1;
    std::string description;
    WORD hotKey = 0xFFFF;
};

// The path that the link's item id list names; empty when it names none.
// Windows' link object takes its path from that list when the file has no
// link info block; Wine's reports no path then, although its shell opens
// the target from the list.
inline std::string IdListPath(IShellLinkA* link)
{
    std::string path;
    PIDLIST_ABSOLUTE list = nullptr;
    char text[MAX_PATH];
    if (SUCCEEDED(link->GetIDList(&list)) && list != nullptr && SHGetPathFromIDListA(list, text))
        path = text;
    CoTaskMemFree(list);
    return path;
}

// Reads the shortcut file at path; loaded is false when the shell cannot.
// COM is initialised for the call (again, when the caller already has it).
inline ShortcutFile ReadShortcutFile(const std::string& path)
{
    ShortcutFile c;
    HRESULT com = CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t wide[MAX_PATH];
            MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
            if (SUCCEEDED(file->Load(wide, STGM_READ))) {
                c.loaded = true;
                char text[MAX_PATH * 2];
                if (link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH) == S_OK)
                    c.target = text;
                else
                    c.target = IdListPath(link);
                if (SUCCEEDED(link->GetWorkingDirectory(text, sizeof text)))
                    c.workingDirectory = text;
                if (SUCCEEDED(link->GetArguments(text, sizeof text)))
                    c.arguments = text;
                if (SUCCEEDED(link->GetIconLocation(text, sizeof text, &c.iconIndex)))
                    c.iconFile = text;
                if (SUCCEEDED(link->GetDescription(text, sizeof text)))
                    c.description = text;
                link->GetHotkey(&c.hotKey);
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return c;
}
