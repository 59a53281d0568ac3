#pragma once

#include <objbase.h>

// COM initialised on the calling thread for the scope's life (needs ole32).
class ComScope {
public:
    ComScope() { ok = SUCCEEDED(CoInitialize(nullptr)); }
    ~ComScope()
    {
        if (ok)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Ok() const { return ok; }

private:
    bool ok;
};
