#include "system/SingleInstance.h"

#include <stdint.h>

namespace {

Str ObjectName(const Str& name)
{
    return Str("Setup instance ") + name;
}

// The mapping holds one 64-bit value: the published window, 0 until then.
bool ReadWindow(HANDLE mapping, HWND& window)
{
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(uint64_t));
    if (view == nullptr)
        return false;
    window = reinterpret_cast<HWND>(static_cast<uintptr_t>(*static_cast<volatile uint64_t*>(view)));
    UnmapViewOfFile(view);
    return window != nullptr;
}

}  // namespace

bool InstanceLock::Acquire(const Str& name)
{
    HANDLE made = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(uint64_t),
                                     ObjectName(name).CStr());
    DWORD error = GetLastError();
    // A holder running with other rights refuses us its object.
    if (made == nullptr)
        return error != ERROR_ACCESS_DENIED;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(made);
        return false;
    }
    mapping = KernelHandle(made);
    return true;
}

void InstanceLock::Publish(HWND window)
{
    if (!mapping)
        return;
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof(uint64_t));
    if (view == nullptr)
        return;
    *static_cast<volatile uint64_t*>(view) = reinterpret_cast<uintptr_t>(window);
    UnmapViewOfFile(view);
}

void InstanceLock::Release()
{
    mapping = KernelHandle();
}

bool InstanceLock::ActivateHolder(const Str& name)
{
    KernelHandle held(OpenFileMappingA(FILE_MAP_READ, FALSE, ObjectName(name).CStr()));
    HWND window = nullptr;
    if (!held || !ReadWindow(held.Get(), window) || !IsWindow(window))
        return false;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    // The owner's last active pop-up is what the user works in: the page
    // or the message box in front of the background window.
    HWND front = GetLastActivePopup(window);
    SetForegroundWindow(front != nullptr ? front : window);
    return true;
}
