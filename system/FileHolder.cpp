#include "system/FileHolder.h"

#include <windows.h>
#include <restartmanager.h>

#include <vector>

#include "system/Handles.h"
#include "system/PathRules.h"

namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using EndSession = DWORD(WINAPI*)(DWORD);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);

template <class F>
F Function(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The processes of a session that holds one file, ended on every path.
class Session {
public:
    Session(StartSession start, EndSession end) : end(end)
    {
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        started = start(&handle, 0, key) == ERROR_SUCCESS;
    }
    ~Session()
    {
        if (started)
            end(handle);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Started() const { return started; }
    DWORD Handle() const { return handle; }

private:
    EndSession end;
    DWORD handle = 0;
    bool started = false;
};

}  // namespace

bool ProgramHoldingFile(const Str& path, Str& name)
{
    wchar_t wide[MaxPathLength + 1];
    if (MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, wide, MaxPathLength + 1) == 0)
        return false;
    LibraryHandle library(LoadLibraryA("rstrtmgr.dll"));
    if (!library)
        return false;
    auto start = Function<StartSession>(library.Get(), "RmStartSession");
    auto end = Function<EndSession>(library.Get(), "RmEndSession");
    auto add = Function<RegisterResources>(library.Get(), "RmRegisterResources");
    auto list = Function<GetList>(library.Get(), "RmGetList");
    if (start == nullptr || end == nullptr || add == nullptr || list == nullptr)
        return false;
    Session session(start, end);
    LPCWSTR files[1] = {wide};
    if (!session.Started() || add(session.Handle(), 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS)
        return false;
    // The list can grow between the two calls: ask again with room for it.
    std::vector<RM_PROCESS_INFO> processes(4);
    for (int attempt = 0; attempt < 3; ++attempt) {
        UINT needed = 0;
        UINT count = static_cast<UINT>(processes.size());
        DWORD reasons = 0;
        DWORD result = list(session.Handle(), &needed, &count, processes.data(), &reasons);
        if (result == ERROR_MORE_DATA) {
            processes.resize(needed + 1);
            continue;
        }
        if (result != ERROR_SUCCESS || count == 0 || processes[0].strAppName[0] == 0)
            return false;
        char buffer[4 * (CCH_RM_MAX_APP_NAME + 1)];
        if (WideCharToMultiByte(CP_ACP, 0, processes[0].strAppName, -1, buffer, sizeof buffer, nullptr, nullptr) == 0)
            return false;
        name = Str(buffer);
        return true;
    }
    return false;
}

bool FileHeldOpen(const Str& path)
{
    KernelHandle probe(CreateFileA(path.CStr(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (probe)
        return false;
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
