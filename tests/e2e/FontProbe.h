#pragma once

// The font probe: a library the DPI scenario loads into a program it
// measures, which answers, from inside that program, which font each of its
// controls holds (WM_GETFONT, and the font's LOGFONT): a font handle means
// nothing in another process. The scenario writes the controls into the
// shared block of the process's id, sets its Ask event and waits for Told.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

namespace font_probe {

constexpr int MaxControls = 128;

struct Block {
    uint32_t count;
    uint64_t controls[MaxControls];
    // 1: the control's own font; 2: none set, the system font it draws
    // in; 0: no answer.
    int32_t found[MaxControls];
    LOGFONTA fonts[MaxControls];
};

// The names of the block and the events of process pid.
inline void Name(char* out, size_t size, const char* what, DWORD pid)
{
    snprintf(out, size, "Local\\KitFontProbe.%s.%lu", what, static_cast<unsigned long>(pid));
}

}  // namespace font_probe
