#pragma once

#include "win/App.h"

// The launcher's application object: it shows the launcher's window and
// ends when the window does, always with exit code 0.
class AutorunApp : public App {
public:
    bool InitInstance() override;
    int ExitInstance() override { return 0; }
    bool OnIdle(long) override { return false; }
};
