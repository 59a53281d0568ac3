#pragma once

#include <stddef.h>

#include <random>
#include <string>
#include <vector>

// Generated inputs for the codec's tests, deterministic from their seed.
namespace testdata {

using Bytes = std::vector<unsigned char>;

// Words from a small vocabulary with punctuation and line breaks: long and
// short matches at all distances, as in documents and sources.
inline Bytes TextLike(size_t n, unsigned seed)
{
    static const char* const words[] = {"the", "setup", "install", "directory", "of", "and", "files", "a",
                                        "component", "to", "Quorvex", "program", "is", "in", "with", "database",
                                        "sample", "registry", "uninstall", "for", "shortcut", "folder", "menu"};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        std::string w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        if (rng() % 7 == 0)
            w[0] = static_cast<char>(w[0] - ('a' <= w[0] && w[0] <= 'z' ? 32 : 0));
        w += rng() % 11 == 0 ? ".\r\n" : rng() % 5 == 0 ? ", " : " ";
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(n);
    return out;
}

inline Bytes Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (unsigned char& b : out)
        b = static_cast<unsigned char>(rng());
    return out;
}

// Runs of one byte of random lengths, and now and then a stretch of noise.
inline Bytes Runs(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        unsigned char b = static_cast<unsigned char>(rng() % 4);
        size_t len = 1 + rng() % 300;
        out.insert(out.end(), len, b);
        for (size_t i = rng() % 5; i > 0; --i)
            out.push_back(static_cast<unsigned char>(rng()));
    }
    out.resize(n);
    return out;
}

// A random block repeated: with a period of the window size every position
// has a match at the far end of the window; one more and none at all.
inline Bytes Periodic(size_t n, size_t period, unsigned seed)
{
    Bytes block = Random(period, seed);
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = block[i % period];
    return out;
}

// Records of little-endian numbers and small structures, like tables in
// executables and spreadsheets: short matches at distances 2 to 16.
inline Bytes BinaryLike(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    uint32_t value = 0x00401000;
    while (out.size() < n) {
        value += rng() % 64;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
        out.push_back(static_cast<unsigned char>(rng() % 3));
        out.push_back(0);
        if (rng() % 9 == 0)
            out.push_back(static_cast<unsigned char>(rng()));
    }
    out.resize(n);
    return out;
}

}  // namespace testdata
