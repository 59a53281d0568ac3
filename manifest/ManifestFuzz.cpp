// libFuzzer target: any bytes as a manifest or log.
#include <stddef.h>
#include <stdint.h>

#include "manifest/InstallPlan.h"
#include "streams/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    MemoryStream source(data, static_cast<int>(size));
    InstallPlan plan;
    plan.Parse(source);
    return 0;
}
