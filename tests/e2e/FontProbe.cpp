// The font probe library (FontProbe.h): loaded into a program, it serves
// the questions of the scenario that loaded it on a thread of its own.
#include "tests/e2e/FontProbe.h"

namespace {

// Answers font questions from inside the process it is loaded into: DllMain starts Serve on its
// own thread, and Serve fills found and fonts of the shared block at each Ask, then sets Told. It
// opens the mapping and both events but creates none, so they must exist before the library is
// loaded; otherwise the thread ends with 1.
DWORD WINAPI Serve(void*)
{
    DWORD pid = GetCurrentProcessId();
    char name[64];
    font_probe::Name(name, sizeof name, "Block", pid);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    font_probe::Name(name, sizeof name, "Ask", pid);
    HANDLE ask = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
    font_probe::Name(name, sizeof name, "Told", pid);
    HANDLE told = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (mapping == nullptr || ask == nullptr || told == nullptr)
        return 1;
    auto* block = static_cast<font_probe::Block*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (block == nullptr)
        return 1;
    // Until the program ends.
    while (WaitForSingleObject(ask, INFINITE) == WAIT_OBJECT_0) {
        for (uint32_t i = 0; i < block->count && i < font_probe::MaxControls; ++i) {
            HWND control = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->controls[i]));
            DWORD_PTR font = 0;
            // Cleared first, so that a control that does not answer within 5 seconds reads 0, not
            // the result of an earlier Ask.
            block->found[i] = 0;
            if (!SendMessageTimeoutA(control, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 5000, &font))
                continue;
            HGDIOBJ held = font != 0 ? reinterpret_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT);
            // GetObjectA returns the bytes it wrote; another size leaves found at 0.
            if (GetObjectA(held, sizeof(LOGFONTA), &block->fonts[i]) == sizeof(LOGFONTA))
                block->found[i] = font != 0 ? 1 : 2;
        }
        SetEvent(told);
    }
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // The new thread cannot enter Serve until the loader is done with this call, so DllMain
        // must not wait for it.
        HANDLE thread = CreateThread(nullptr, 0, Serve, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    }
    return TRUE;
}
