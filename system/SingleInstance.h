#pragma once

#include <windows.h>

#include "core/Str.h"
#include "system/Handles.h"

// One Setup at a time for a product. The running one holds a named object of
// the system for as long as it runs and records its main window in it; a
// second one, in either role, finds the object, brings that window forward
// and ends. The system closes the object with the last handle to it, when
// the process ends however it ends, so a Setup that was killed leaves no
// lock behind; and the handle is not inherited by the processes a Setup
// starts (the self-removal batch, the product), so a batch still waiting to
// delete the uninstaller holds nothing. The object lives in the session's
// namespace: the window it names can only be brought forward there.
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named after name (no backslash). False when another
    // process holds it; a lock that cannot be made at all is not taken and
    // not refused either (true), so that Setup still runs.
    bool Acquire(const Str& name);
    // Records window as the one a second process brings forward.
    void Publish(HWND window);
    // Lets the lock go before the process ends, once its window is going.
    void Release();

    // Brings the window that the holder of name published, or the pop-up
    // it shows (a page, a message box), to the front. False when nothing
    // holds the lock or no window was published yet.
    static bool ActivateHolder(const Str& name);

private:
    KernelHandle mapping;
};
