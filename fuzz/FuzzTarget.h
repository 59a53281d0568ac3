#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

// A broken invariant is a finding like a crash: libFuzzer saves the input
// that led to the abort.
inline void StopOnBroken(const char* target, const std::string& broken)
{
    if (broken.empty())
        return;
    fprintf(stderr, "%s: %s\n", target, broken.c_str());
    abort();
}
