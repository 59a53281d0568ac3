#pragma once

#include "core/Str.h"

// Button codes that ShowMessageBox returns.
constexpr int ButtonOk = 1;
constexpr int ButtonCancel = 2;
constexpr int ButtonRetry = 4;
constexpr int ButtonYes = 6;
constexpr int ButtonNo = 7;

// The box styles the program uses (buttons and icon).
constexpr unsigned RetryCancelStop = 0x15;
constexpr unsigned YesNoQuestion = 0x24;
// No is the default button (MB_DEFBUTTON2): for a question whose Yes loses
// something.
constexpr unsigned YesNoQuestionNoDefault = 0x124;
constexpr unsigned OkExclamation = 0x30;
constexpr unsigned YesNoExclamation = 0x34;
constexpr unsigned OkInformation = 0x40;
constexpr unsigned OkCancelInformation = 0x41;

// Shows one modal message box and returns the code of the button pressed.
// An empty caption shows as "Error". The box is owned by the application's
// main window, else by the thread's active window, else by none.
int ShowMessageBox(const Str& text, const Str& caption, unsigned style);
