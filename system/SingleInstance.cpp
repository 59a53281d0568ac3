#include "system/SingleInstance.h"

#include <stdint.h>

namespace {

// How long a second process pauses between two looks at an ending holder.
constexpr DWORD LookAgainMs = 50;

Str ObjectName(const Str& name)
{
    return Str("Setup instance ") + name;
}

enum class Take { Taken, Held, Refused };

Take TakeObject(const Str& name, KernelHandle& mapping)
{
    HANDLE made = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(uint64_t),
                                     ObjectName(name).CStr());
    DWORD error = GetLastError();
    // A holder running with other rights refuses us its object.
    if (made == nullptr)
        return error == ERROR_ACCESS_DENIED ? Take::Refused : Take::Taken;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(made);
        return Take::Held;
    }
    mapping = KernelHandle(made);
    return Take::Taken;
}

// The mapping holds one 64-bit value: the published window, 0 until then
// and once withdrawn. Null when nothing holds the lock.
HWND PublishedWindow(const Str& name)
{
    KernelHandle held(OpenFileMappingA(FILE_MAP_READ, FALSE, ObjectName(name).CStr()));
    if (!held)
        return nullptr;
    void* view = MapViewOfFile(held.Get(), FILE_MAP_READ, 0, 0, sizeof(uint64_t));
    if (view == nullptr)
        return nullptr;
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(*static_cast<volatile uint64_t*>(view)));
    UnmapViewOfFile(view);
    return window;
}

}  // namespace

bool InstanceLock::Acquire(const Str& name)
{
    return TakeObject(name, mapping) == Take::Taken;
}

InstanceStart InstanceLock::AcquireOrHandOver(const Str& name, DWORD waitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        Take take = TakeObject(name, mapping);
        if (take != Take::Held)
            return take == Take::Taken ? InstanceStart::Run : InstanceStart::Busy;
        DWORD waited = GetTickCount() - start;
        DWORD left = waited < waitMs ? waitMs - waited : 0;
        if (ActivateHolder(name, left))
            return InstanceStart::HandedOver;
        if (GetTickCount() - start >= waitMs)
            return InstanceStart::Busy;
        Sleep(LookAgainMs);
    }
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

bool InstanceLock::ActivateHolder(const Str& name, DWORD answerMs)
{
    HWND window = PublishedWindow(name);
    if (window == nullptr || !IsWindow(window))
        return false;
    // The answer comes when the holder's thread looks at its messages. A
    // holder that is done has withdrawn the window by then, or destroyed it
    // (no answer at all); one that keeps it is waiting for the user in it.
    // A holder too busy to answer in time keeps its window published and
    // gets it brought forward as before.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, answerMs, &ignored);
    if (PublishedWindow(name) != window || !IsWindow(window))
        return false;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    // The owner's last active pop-up is what the user works in: the page
    // or the message box in front of the background window.
    HWND front = GetLastActivePopup(window);
    SetForegroundWindow(front != nullptr ? front : window);
    return true;
}
