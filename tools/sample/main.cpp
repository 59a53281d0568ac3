/*
 * Turns the command line into SampleOptions and makes one WriteSampleProduct call, after all
 * arguments have been accepted. The exit code is 0 on success, 1 when writing failed and 2 for a
 * wrong command line.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sample/SampleProduct.h"

// sample [--size-mb N] [--engine FILE] [--editor FILE] OUTDIR
// Writes the sample product below OUTDIR: files/ with the product tree,
// manifest.txt and licence.txt.
namespace {

// Returns the exit code, so that main can leave with "return Usage()".
int Usage()
{
    std::fprintf(stderr,
                 "usage: sample [--size-mb N] [--engine QUORVEX.EXE] [--editor Editor.exe] OUTDIR\n"
                 "  --size-mb N   make the file contents about N MB in all (default: a few MB)\n"
                 "  --engine, --editor  stand-in programs to ship as QUORVEX.EXE and Editor.exe\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    SampleOptions options;
    const char* outDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option given last has no value, matches no branch and ends in Usage.
        bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--size-mb") == 0 && hasValue) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            // "24x" fails on the rest after the number, an empty value on 0, and an overflowing
            // one on the upper limit, since strtol clamps it. The limit also keeps the cast to int
            // exact.
            if (*end != 0 || v <= 0 || v > 1500)
                return Usage();
            options.sizeMb = static_cast<int>(v);
        } else if (std::strcmp(argv[i], "--engine") == 0 && hasValue) {
            options.engine = argv[++i];
        } else if (std::strcmp(argv[i], "--editor") == 0 && hasValue) {
            options.editor = argv[++i];
        } else if (argv[i][0] != '-' && outDir == nullptr) {
            outDir = argv[i];
        } else {
            return Usage();
        }
    }
    if (outDir == nullptr)
        return Usage();
    std::string error;
    if (!WriteSampleProduct(outDir, options, error)) {
        std::fprintf(stderr, "sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
