#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "release/codec/Compressor.h"

// fuzz_seed_tool IN OUT [MAXBYTES]
// Writes the compressed member form (length field and groups, not
// scrambled) of the first MAXBYTES bytes of IN (default 4096) to OUT: the
// decoder's seeds are real members, kept small.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: fuzz_seed_tool IN OUT [MAXBYTES]\n");
        return 2;
    }
    size_t limit = argc == 4 ? strtoul(argv[3], nullptr, 10) : 4096;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "fuzz_seed_tool: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() > limit)
        data.resize(limit);
    CompressOptions options;
    options.threads = 1;
    std::vector<unsigned char> packed = Compress(data.data(), data.size(), options);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    if (!out) {
        fprintf(stderr, "fuzz_seed_tool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
