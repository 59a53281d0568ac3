#include "system/BootRemoval.h"

#include <windows.h>

#include <string>

#include "system/Handles.h"

namespace {

const wchar_t SessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t PendingValue[] = L"PendingFileRenameOperations";

}  // namespace

bool RemoveAtNextStart(const Str& path)
{
    return MoveFileExA(path.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

namespace {

// A path of the system's list in the program's code page.
Str Narrow(const std::wstring& wide)
{
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return Str();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &narrow[0], n, nullptr, nullptr);
    return Str(narrow.c_str());
}

// Takes back every deletion at the next start whose path is path itself
// or, with within, any path inside it (letter case ignored); each one's
// path, when takenBack is given.
void TakeBack(const Str& path, bool within, DynArray<Str>* takenBack)
{
    int n = MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, nullptr, 0);
    if (n <= 1)
        return;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    std::wstring ours = L"\\??\\" + wide;

    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS)
        return;
    RegKey key(opened);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), PendingValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ || size == 0)
        return;
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.Get(), PendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
        ERROR_SUCCESS)
        return;
    data.resize(size / sizeof(wchar_t));
    // Pairs of strings, each ended by a NUL: a source and its new name, an
    // empty one for a deletion.
    std::wstring kept;
    bool changed = false;
    size_t at = 0;
    while (at < data.size() && data[at] != L'\0') {
        std::wstring source = data.c_str() + at;
        at += source.size() + 1;
        std::wstring target = at < data.size() ? data.c_str() + at : L"";
        at += target.size() + 1;
        bool inside = within && source.size() > ours.size() && source[ours.size()] == L'\\' &&
                      CompareStringOrdinal(source.c_str(), static_cast<int>(ours.size()), ours.c_str(), -1, TRUE) ==
                          CSTR_EQUAL;
        if (target.empty() &&
            (inside || CompareStringOrdinal(source.c_str(), -1, ours.c_str(), -1, TRUE) == CSTR_EQUAL)) {
            changed = true;
            if (takenBack != nullptr)
                takenBack->Append(Narrow(source.substr(4)));
            continue;
        }
        kept += source + L'\0' + target + L'\0';
    }
    if (!changed)
        return;
    if (kept.empty()) {
        RegDeleteValueW(key.Get(), PendingValue);
        return;
    }
    kept += L'\0';
    RegSetValueExW(key.Get(), PendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                   static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
}

}  // namespace

void KeepAtNextStart(const Str& path)
{
    TakeBack(path, false, nullptr);
}

void KeepAtNextStartWithin(const Str& directory, DynArray<Str>& takenBack)
{
    TakeBack(directory, true, &takenBack);
}
