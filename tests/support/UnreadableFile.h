#pragma once

#include <string>

// A file that opens for reading and fails every read in the system, not in
// the code under test: /proc/self/mem has nothing mapped at address 0 and
// fails a read there with EIO, under Wine too through the host's root, which
// Wine shows as drive Z:.
inline std::string UnreadableFile()
{
#if defined(_WIN32)
    return "Z:\\proc\\self\\mem";
#else
    return "/proc/self/mem";
#endif
}
