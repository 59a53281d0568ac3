#pragma once

#include <windows.h>

#include "core/Str.h"

// Shortcut files written through the shell's link object. A shortcut is
// named by its base path (folder, backslash, name; no extension) and a flag:
// the file is the base path followed by ".PIF" when pif is set, ".LNK"
// otherwise, appended after the whole name, dots and all.
//
// The calling thread must have initialised COM before CreateShortcut.

Str ShortcutFileName(const Str& basePath, bool pif);

// Saves a shortcut to target. Absent (null) texts take their defaults: the
// working directory is the target's directory, the icon file is the target,
// arguments and description are empty. The hot key and show command go to
// the link object unchanged, 0 included. True when the file was saved.
bool CreateShortcut(const Str& basePath, bool pif, const Str& target, const Str* workingDirectory,
                    const Str* arguments, const Str* iconFile, int iconIndex, const Str* description, WORD hotKey,
                    int showCommand);

// Deletes the one file that CreateShortcut with the same arguments writes,
// when it is a file of that folder itself and not a link (IsEntryInside).
// True when it was deleted; false, with nothing changed, when it was not
// there or was a link.
bool RemoveShortcut(const Str& basePath, bool pif);
