#include "uninstall/LogPaths.h"

#include <string.h>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Made only of dots and blanks, which Windows trims from a component's end.
bool IsDotsOnly(const char* begin, const char* end)
{
    bool sawDot = false;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '.')
            sawDot = true;
        else if (*p != ' ')
            return false;
    }
    return sawDot;
}

}  // namespace

bool IsInsideInstallDir(const Str& path)
{
    const char* text = path.CStr();
    if (text[0] == 0 || IsSeparator(text[0]) || strchr(text, ':') != nullptr)
        return false;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p != 0 && !IsSeparator(*p))
            continue;
        if (IsDotsOnly(start, p))
            return false;
        if (*p == 0)
            return true;
        start = p + 1;
    }
}

bool IsPlainLinkName(const Str& name)
{
    const char* text = name.CStr();
    if (text[0] == 0 || strpbrk(text, "\\/:") != nullptr)
        return false;
    return !IsDotsOnly(text, text + strlen(text));
}

Str BatchWord(const Str& path)
{
    // Characters that end a word or mean something to cmd.
    if (path.FindAnyOf(" \t&|<>^%()!,;=\"") == -1)
        return path;
    Str quoted("\"");
    for (const char* p = path.CStr(); *p != 0; ++p) {
        if (*p == '"')
            continue;  // a path cannot hold one; never let it close the quotes
        quoted += *p == '%' ? Str("%%") : Str(p, 1);
    }
    quoted += Str("\"");
    return quoted;
}
