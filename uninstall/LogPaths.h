#pragma once

#include "core/Str.h"

// The installation log is read back from the user's disk, where anything can
// have changed it: its entries are checked before anything is deleted.

// Whether a FILE path (or a directory derived from one) stays inside the
// install directory: relative, no drive, no leading separator, and no
// component made only of dots (Windows reads "..", and "..." once its
// trailing dots are dropped, as the parent). Both "\" and "/" separate.
bool IsInsideInstallDir(const Str& path);

// Whether a LINK name names a file directly in the shortcut folder: not
// empty, no separator, no drive, and not made only of dots.
bool IsPlainLinkName(const Str& name);

// A path as the self-removal batch writes it: as it is when cmd reads it as
// one plain word, otherwise in double quotes with every "%" doubled.
Str BatchWord(const Str& path);
