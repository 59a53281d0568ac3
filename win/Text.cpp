#include "win/Text.h"

#include <windows.h>

#include <vector>

#include "win/App.h"

Str LoadText(unsigned id)
{
    // LoadStringA truncates silently to the buffer; a result that fills it
    // may have been cut, so try again with more room.
    std::vector<char> buffer(256);
    for (;;) {
        int n = LoadStringA(App::Instance(), id, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0)
            return Str();
        if (n < static_cast<int>(buffer.size()) - 1)
            return Str(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}
