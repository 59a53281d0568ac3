#pragma once

#include <windows.h>

#include <string>

// Symbolic links made on the host side of a Wine prefix, as the host's own
// programs make them: Wine shows a Unix symlink to a directory as a reparse
// point and one to a file as a plain file, and no Windows call of Wine 8
// makes either. The host's ln is started through Wine, which runs a Unix
// program when asked to start one.

// The host's path of a Windows path; empty when not under Wine.
inline std::string UnixPath(const std::string& windowsPath)
{
    using ToUnix = char*(CDECL*)(const WCHAR*);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr)
        return "";
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH) == 0)
        return "";
    char* unix = toUnix(wide);
    if (unix == nullptr)
        return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

namespace hostlink {

// Starts the host program of command (blanks separate its words) and waits,
// bounded, until done() holds. Wine gives no exit code for a Unix program:
// its effect showing is the sign that it ran.
template <class Done>
bool RunAndWait(std::string command, Done done)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        Sleep(20);
    }
    return false;
}

// A word of the host program's command line: quoted when it holds a blank
// (Wine splits a Unix program's command line as Windows splits one);
// empty when it holds a double quote, which no quoting carries.
inline std::string Word(const std::string& text)
{
    if (text.find('"') != std::string::npos)
        return "";
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace hostlink

// Makes link (a Windows path whose directory exists) a host symlink to
// target, as ln -s takes it: relative to the link's directory
// ("../par.txt"), or absolute (a UnixPath). Waits, bounded, until the link
// shows; false when not under Wine, on a double quote in either text, or
// when no link appeared.
inline bool MakeHostLink(const std::string& link, const std::string& target)
{
    std::string linkWord = hostlink::Word(UnixPath(link));
    std::string targetWord = hostlink::Word(target);
    if (linkWord.empty() || targetWord.empty())
        return false;
    return hostlink::RunAndWait("/bin/ln -s -- " + targetWord + " " + linkWord, [&] {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(link.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        FindClose(search);
        return true;
    });
}

// Removes path with everything below it from the host side, links as links:
// the Windows side cannot, since under Wine it takes a file link for its
// target and walks into directory links (std::filesystem::remove_all
// included). True when path is gone.
inline bool RemoveHostTree(const std::string& path)
{
    std::string unix = hostlink::Word(UnixPath(path));
    if (unix.empty())
        return false;
    return hostlink::RunAndWait("/bin/rm -rf -- " + unix,
                                [&] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
}
