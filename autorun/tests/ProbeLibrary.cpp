#include <windows.h>

// A library whose code must never run when the launcher takes a cursor from
// it: its entry point leaves a mark in the environment of the process that
// loaded it.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        SetEnvironmentVariableA("KIT_PROBE_LIBRARY_RAN", "1");
    return TRUE;
}
