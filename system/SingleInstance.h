#pragma once

#include <windows.h>

#include "core/Str.h"
#include "system/Handles.h"

// What a process that asks for the one-instance lock is to do.
enum class InstanceStart {
    Run,         // the lock is this process's: it runs
    HandedOver,  // another holds it and works in its window, now brought forward: this one ends
    Busy,        // another holds it and showed no window within the wait, or cannot be seen: this one ends
};

// One Setup at a time for a product. The running one holds a named object of
// the system and records its main window in it; a second one, in either
// role, finds the object, brings that window forward and ends. A holder
// whose work is done withdraws its window first, then lets the lock go with
// its last window, before its own clean-up: a second one that comes in
// between waits for it and then runs, instead of handing over to a window
// that is going away. The system closes the object with the last handle to
// it, when the process ends however it ends, so a Setup that was killed
// leaves no lock behind; and the handle is not inherited by the processes a
// Setup starts (the self-removal batch, the product), so a batch still
// waiting to delete the uninstaller holds nothing. The object lives in the
// session's namespace: the window it names can only be brought forward
// there.
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named after name (no backslash). False when another
    // process holds it; a lock that cannot be made at all is not taken and
    // not refused either (true), so that Setup still runs.
    bool Acquire(const Str& name);
    // Takes the lock, or hands over to its holder. A holder between its
    // start and its window, or one that has withdrawn its window, lets the
    // lock go or shows its window within moments: it is waited for, looking
    // again every few milliseconds, up to waitMs in all. A holder running
    // with other rights refuses us its object and is not waited for (Busy).
    InstanceStart AcquireOrHandOver(const Str& name, DWORD waitMs);
    // Records window as the one a second process brings forward; null
    // withdraws it, once the work is done and the window is to go.
    void Publish(HWND window);
    // Lets the lock go before the process ends, once its window is gone.
    void Release();

    // Brings the window that the holder of name published, or the pop-up
    // it shows (a page, a message box), to the front, once the holder's
    // thread has answered a message (waiting up to answerMs) and the window
    // is still published then: a holder looks at its messages only where it
    // waits for the user, and withdraws its window before it looks again
    // once its work is done. False when nothing holds the lock or no window
    // is published.
    static bool ActivateHolder(const Str& name, DWORD answerMs);

private:
    KernelHandle mapping;
};
