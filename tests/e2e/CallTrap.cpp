#include "tests/e2e/CallTrap.h"

#include <psapi.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr BYTE Int3 = 0xCC;
// Bit 8 of EFlags: the processor runs one instruction, then raises a single-step exception.
constexpr DWORD TrapFlag = 0x100;

// The module of this process that holds address, by its base name.
std::string OwnerName(const void* address, const BYTE*& base)
{
    HMODULE owner = nullptr;
    // The reference count is left alone, so the handle needs no FreeLibrary.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &owner))
        return "";
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(owner, path, sizeof path);
    // A result as long as the buffer means the path was cut short, so it counts as a failure; base
    // is set only on success.
    if (n == 0 || n >= sizeof path)
        return "";
    base = reinterpret_cast<const BYTE*>(owner);
    const char* name = strrchr(path, '\\');
    return name != nullptr ? name + 1 : path;
}

// Where the function that module's export resolves to (through forwarders,
// as the loader resolves the program's imports) lies in process: the same
// offset in the same module, wherever the program has it.
BYTE* RemoteFunction(HANDLE process, const char* module, const char* function)
{
    HMODULE local = LoadLibraryA(module);
    FARPROC found = local != nullptr ? GetProcAddress(local, function) : nullptr;
    if (found == nullptr)
        return nullptr;
    const BYTE* localBase = nullptr;
    std::string owner = OwnerName(reinterpret_cast<const void*>(found), localBase);
    if (owner.empty())
        return nullptr;
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (!EnumProcessModulesEx(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed,
                              LIST_MODULES_ALL))
        return nullptr;
    // needed is in bytes and covers modules beyond the buffer too: 320 bytes at 8 per handle keeps
    // 40 entries, while 4800 bytes keeps the 512 that were filled.
    modules.resize(needed / sizeof(HMODULE) < modules.size() ? needed / sizeof(HMODULE) : modules.size());
    for (HMODULE m : modules) {
        // With the function at localBase + 0x1234 here and the module at m there, the result is m
        // + 0x1234.
        char name[MAX_PATH];
        if (GetModuleBaseNameA(process, m, name, sizeof name) != 0 && _stricmp(name, owner.c_str()) == 0)
            return reinterpret_cast<BYTE*>(m) + (reinterpret_cast<const BYTE*>(found) - localBase);
    }
    return nullptr;
}

bool ThreadContext(DWORD tid, CONTEXT& context, bool set)
{
    HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, tid);
    if (thread == nullptr)
        return false;
    bool ok;
    if (set) {
        // Writes the parts named by ContextFlags, so the context must come from an earlier read; a
        // zeroed one would change nothing.
        ok = SetThreadContext(thread, &context) != 0;
    } else {
        context.ContextFlags = CONTEXT_FULL;
        ok = GetThreadContext(thread, &context) != 0;
    }
    CloseHandle(thread);
    return ok;
}

void CloseEventHandles(const DEBUG_EVENT& event)
{
    // These file handles belong to the debugger; left open, they would keep the program's files in
    // use.
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile != nullptr)
        CloseHandle(event.u.CreateProcessInfo.hFile);
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile != nullptr)
        CloseHandle(event.u.LoadDll.hFile);
}

}  // namespace

CallTrap::CallTrap(DWORD pid) : pid(pid)
{
    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (opened == nullptr)
        return;
    if (!DebugActiveProcess(pid)) {
        CloseHandle(opened);
        return;
    }
    process = opened;
}

CallTrap::~CallTrap()
{
    Detach();
}

bool CallTrap::Continue(DWORD status)
{
    standing = false;
    return ContinueDebugEvent(pending.dwProcessId, pending.dwThreadId, status) != 0;
}

bool CallTrap::SetBreakpoint(bool on)
{
    // Setting it twice would read the Int3 back into original and lose the real byte.
    if (on == breakpointSet)
        return true;
    DWORD old = 0;
    if (!VirtualProtectEx(process, address, 1, PAGE_EXECUTE_READWRITE, &old))
        return false;
    BYTE byte = Int3;
    bool ok = on ? ReadProcessMemory(process, address, &original, 1, nullptr) &&
                       WriteProcessMemory(process, address, &byte, 1, nullptr)
                 : WriteProcessMemory(process, address, &original, 1, nullptr) != 0;
    VirtualProtectEx(process, address, 1, old, &old);
    // Without the flush the processor might still run the byte that was there before.
    FlushInstructionCache(process, address, 1);
    if (ok)
        breakpointSet = on;
    return ok;
}

bool CallTrap::StopAt(const char* module, const char* function, const std::function<bool()>& ready,
                      DWORD timeoutMs)
{
    if (process == nullptr)
        return false;
    if (standing && !Continue(DBG_CONTINUE))
        return false;
    address = RemoteFunction(process, module, function);
    if (address == nullptr || !SetBreakpoint(true))
        return false;
    passed = 0;
    // The threads let through the function's first instruction one step at
    // a time: while any is, the breakpoint is out, and another thread of a
    // program that calls the function from several may meet the plain
    // instruction, or report a hit it had already met.
    std::vector<DWORD> stepping;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs || !WaitForDebugEvent(&pending, timeoutMs - spent))
            return false;
        standing = true;
        CloseEventHandles(pending);
        if (pending.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            Continue(DBG_CONTINUE);
            CloseHandle(process);
            process = nullptr;
            return false;
        }
        if (pending.dwDebugEventCode != EXCEPTION_DEBUG_EVENT) {
            Continue(DBG_CONTINUE);
            continue;
        }
        const EXCEPTION_RECORD& record = pending.u.Exception.ExceptionRecord;
        BYTE* at = static_cast<BYTE*>(record.ExceptionAddress);
        auto stepped = std::find(stepping.begin(), stepping.end(), pending.dwThreadId);
        if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && stepped != stepping.end()) {
            // Past the function's first instruction: the breakpoint again,
            // once no thread is still on its way past it.
            stepping.erase(stepped);
            if (stepping.empty())
                SetBreakpoint(true);
            Continue(DBG_CONTINUE);
            continue;
        }
        if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
            Continue(DBG_EXCEPTION_NOT_HANDLED);
            continue;
        }
        // The system's break-in at the attach, or another breakpoint.
        if (at != address && at != address + 1) {
            Continue(DBG_CONTINUE);
            continue;
        }
        CONTEXT context = {};
        if (!ThreadContext(pending.dwThreadId, context, false))
            return false;
        // The call starts again at the function's first instruction.
        context.Rip = reinterpret_cast<DWORD64>(address);
        call = context;
        if (ready()) {
            ThreadContext(pending.dwThreadId, context, true);
            SetBreakpoint(false);
            return true;
        }
        ++passed;
        // Let this call through: the original instruction, one step, then
        // the breakpoint back.
        SetBreakpoint(false);
        context.EFlags |= TrapFlag;
        ThreadContext(pending.dwThreadId, context, true);
        stepping.push_back(pending.dwThreadId);
        Continue(DBG_CONTINUE);
    }
}

DWORD64 CallTrap::Argument(int i) const
{
    const DWORD64 arguments[] = {call.Rcx, call.Rdx, call.R8, call.R9};
    return i >= 0 && i < 4 ? arguments[i] : 0;
}

bool CallTrap::Read(DWORD64 address, void* buffer, size_t n) const
{
    SIZE_T got = 0;
    return process != nullptr &&
           ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), buffer, n, &got) != 0 && got == n;
}

bool CallTrap::Kill()
{
    if (process == nullptr)
        return false;
    TerminateProcess(process, 1);
    // A process standing in a debug event cannot finish ending until that event is continued.
    if (standing)
        Continue(DBG_CONTINUE);
    // The events up to its end, the last one the process's exit.
    for (;;) {
        if (!WaitForDebugEvent(&pending, 30000))
            break;
        standing = true;
        CloseEventHandles(pending);
        bool exited = pending.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        Continue(pending.dwDebugEventCode == EXCEPTION_DEBUG_EVENT ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        if (exited)
            break;
    }
    bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    CloseHandle(process);
    process = nullptr;
    return ended;
}

void CallTrap::Detach()
{
    if (process == nullptr)
        return;
    // The original byte goes back first: once undebugged, the program would die at a leftover
    // Int3.
    SetBreakpoint(false);
    if (standing)
        Continue(DBG_CONTINUE);
    DebugActiveProcessStop(pid);
    CloseHandle(process);
    process = nullptr;
}
