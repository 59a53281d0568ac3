#pragma once

#include "core/Str.h"

// A text of the running program's string table, whole whatever its length;
// empty when there is no text with that number.
Str LoadText(unsigned id);
