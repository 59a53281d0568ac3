/*
 * Runs each libFuzzer input through CheckManifest and aborts on a broken invariant.
 */
#include <stddef.h>
#include <stdint.h>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StopOnBroken("fuzz_manifest", CheckManifest(data, size));
    return 0;
}
