#include "system/BootRemoval.h"

#include <windows.h>

#include <string>

#include "system/Handles.h"
#include "system/Paths.h"

namespace {

const wchar_t SessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t PendingValue[] = L"PendingFileRenameOperations";

}  // namespace

bool RemoveAtNextStart(const Str& path)
{
    // A null new name turns the delayed move into a deletion.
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

std::wstring Wide(const Str& path)
{
    int n = MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// The list's strings as the value holds them; empty without the value.
std::wstring ReadPending(HKEY key)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, PendingValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ || size == 0)
        return std::wstring();
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, PendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    data.resize(size / sizeof(wchar_t));
    return data;
}

bool Contains(const DynArray<Str>& paths, const Str& path)
{
    for (int i = 0; i < paths.Count(); ++i) {
        if (paths[i].EqualsNoCase(path))
            return true;
    }
    return false;
}

// Splits the list (pairs of strings, each ended by a NUL: a source and its
// new name, an empty one for a deletion) into kept, what stays, and the
// paths of the deletions of ours (path itself, or a path inside it, letter
// case ignored) appended to taken; with only, just those of ours that only
// names are taken.
void Split(const std::wstring& data, const std::wstring& ours, std::wstring& kept, DynArray<Str>& taken,
           const DynArray<Str>* only = nullptr)
{
    size_t at = 0;
    while (at < data.size() && data[at] != L'\0') {
        std::wstring source = data.c_str() + at;
        at += source.size() + 1;
        std::wstring target = at < data.size() ? data.c_str() + at : L"";
        at += target.size() + 1;
        bool inside = source.size() > ours.size() && source[ours.size()] == L'\\' &&
                      CompareStringOrdinal(source.c_str(), static_cast<int>(ours.size()), ours.c_str(), -1, TRUE) ==
                          CSTR_EQUAL;
        if (target.empty() &&
            (inside || CompareStringOrdinal(source.c_str(), -1, ours.c_str(), -1, TRUE) == CSTR_EQUAL)) {
            Str path = Narrow(source.substr(4));
            if (only == nullptr || Contains(*only, path)) {
                taken.Append(path);
                continue;
            }
        }
        kept += source + L'\0' + target + L'\0';
    }
}

void AppendOnce(DynArray<Str>& paths, const Str& path)
{
    if (!Contains(paths, path))
        paths.Append(path);
}

// Writes the paths to record, one a line, and puts the file on the disk
// before it returns true.
bool WriteTakenBack(const Str& record, const DynArray<Str>& paths)
{
    std::string text;
    for (int i = 0; i < paths.Count(); ++i)
        text += std::string(paths[i].CStr()) + "\r\n";
    KernelHandle file(CreateFileA(record.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == text.size() && FlushFileBuffers(file.Get()) != 0;
}

}  // namespace

void ReadTakenBack(const Str& record, const Str& directory, DynArray<Str>& paths)
{
    Str directoryFinal;
    if (!FinalPathName(directory, directoryFinal))
        return;
    KernelHandle file(CreateFileA(record.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    std::string text;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), block, sizeof block, &got, nullptr) != 0 && got > 0)
        text.append(block, got);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The file is outside input, and the system's deletions know no
        // bounds: only the directory and the entries of its own inside it
        // (not a link, nor through one), which lie there still, are kept. A
        // line cut short by a power cut passes only as a name of its own.
        Str path(line.c_str());
        bool itself = path.EqualsNoCase(directory) && !IsLink(directory);
        if (line.find('\0') == std::string::npos && (itself || IsEntryInside(path, directoryFinal)))
            AppendOnce(paths, path);
        at = end + 1;
    }
}

void KeepAtNextStartWithin(const Str& directory, const Str& record, DynArray<Str>& takenBack)
{
    ReadTakenBack(record, directory, takenBack);
    std::wstring wide = Wide(directory);
    if (wide.empty())
        return;
    std::wstring ours = L"\\??\\" + wide;

    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS)
        return;
    RegKey key(opened);
    DynArray<Str> ofOurs;
    std::wstring kept;
    Split(ReadPending(key.Get()), ours, kept, ofOurs);
    if (ofOurs.Count() == 0)
        return;
    for (int i = 0; i < ofOurs.Count(); ++i)
        AppendOnce(takenBack, ofOurs[i]);
    // Written down first: a run cut off from here on leaves them to the
    // next run, never to nobody.
    if (!WriteTakenBack(record, takenBack))
        return;
    // What another program asked for since the first read stays, and so
    // does a deletion of ours asked for since: only what the record names
    // is taken back.
    kept.clear();
    DynArray<Str> again;
    Split(ReadPending(key.Get()), ours, kept, again, &takenBack);
    if (kept.empty()) {
        RegDeleteValueW(key.Get(), PendingValue);
        return;
    }
    kept += L'\0';
    RegSetValueExW(key.Get(), PendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                   static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
}

void AskAgainAtNextStart(const DynArray<Str>& takenBack, const Str& record)
{
    for (int i = 0; i < takenBack.Count(); ++i) {
        if (GetFileAttributesA(takenBack[i].CStr()) != INVALID_FILE_ATTRIBUTES)
            RemoveAtNextStart(takenBack[i]);
    }
    ForgetTakenBack(record);
}

void ForgetTakenBack(const Str& record)
{
    DeleteFileA(record.CStr());
}
