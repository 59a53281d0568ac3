#pragma once

#include <windows.h>

#include <functional>

// Stops a running program at a chosen moment, exactly: the robot attaches
// to it as a debugger and puts a breakpoint on the first instruction of a
// system function the program calls (DeleteFileA, CoCreateInstance, ...).
// At each call the program stands still while the robot looks at the disk
// and the registry; the first call at which they show the moment's state
// keeps it standing there, to be ended. What the program did before that
// call is done, the call itself and all after it are not: a kill lands
// between two of the program's steps, never in a race with them.
//
// Only the thread that attached may use the trap (debug events go to it).
// While attached and not in StopAt, the program halts at its next debug
// event: the robot attaches, posts its click, and calls StopAt.
class CallTrap {
public:
    explicit CallTrap(DWORD pid);
    // Lets a program that still runs go on, undebugged.
    ~CallTrap();
    CallTrap(const CallTrap&) = delete;
    CallTrap& operator=(const CallTrap&) = delete;

    bool Attached() const { return process != nullptr; }
    // Runs the program until a call of module's function finds ready()
    // true, and leaves it standing at that call: true. False when the
    // program ended first or timeoutMs passed.
    bool StopAt(const char* module, const char* function, const std::function<bool()>& ready, DWORD timeoutMs);
    // While ready() runs, and at the call StopAt stopped at: the call's
    // first four arguments (RCX, RDX, R8, R9 of the x64 convention).
    DWORD64 Argument(int i) const;
    // n bytes of the program's memory at address; false when they cannot
    // all be read.
    bool Read(DWORD64 address, void* buffer, size_t n) const;
    // How many calls StopAt let pass before the one it stopped at.
    int CallsPassed() const { return passed; }
    // Ends the program where it stands and waits for its end.
    bool Kill();

private:
    bool Continue(DWORD status);
    bool SetBreakpoint(bool on);
    void Detach();

    DWORD pid;
    HANDLE process = nullptr;
    // The event the program stands in, not yet continued.
    DEBUG_EVENT pending = {};
    bool standing = false;
    BYTE* address = nullptr;
    BYTE original = 0;
    bool breakpointSet = false;
    int passed = 0;
    CONTEXT call = {};
};
