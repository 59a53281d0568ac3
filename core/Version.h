#pragma once

#include "core/Str.h"

// Release versions as `make cd VERSION=...` spells them: parts separated
// by dots ("2.5.1"), an optional pre-release tag after the first "-"
// ("2.5.1-rc1") and optional build text after the first "+", which orders
// nothing ("2.5.1+b7" is 2.5.1).
//
// The result is negative when a is older than b, 0 when they are the same
// release, positive when a is newer. The parts compare one by one, their
// runs of digits as numbers (2.10 is newer than 2.9), their other
// characters ignoring case, a part that ends first before a longer one
// (2.5 before 2.5b); a missing part is 0, so 1.0 is 1.0.0 and 1. A
// pre-release comes before its release (2.5.1-rc1 before 2.5.1, after
// 2.5.0); two tags compare part by part in the same way, a tag with fewer
// parts first when the rest is the same. The empty text, an installation
// that names no version, is older than any version.
int CompareVersions(const Str& a, const Str& b);
