#include <stddef.h>
#include <stdint.h>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One empty setup directory for the whole run: measuring finds nothing
    // in it, and it goes when the run ends normally.
    static TempDir setupDir;
    StopOnBroken("fuzz_manifest", CheckManifest(data, size, Str(setupDir.Path().string().c_str())));
    return 0;
}
