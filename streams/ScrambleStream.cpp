#include "streams/ScrambleStream.h"

#include <utility>

#include "streams/Scramble.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct ByteTable {
    unsigned char map[256];
};

constexpr ByteTable MakeTable(bool scramble)
{
    ByteTable t{};
    for (int b = 0; b < 256; ++b)
        t.map[b] = scramble ? ScrambleByte(static_cast<unsigned char>(b)) : UnscrambleByte(static_cast<unsigned char>(b));
    return t;
}

constexpr ByteTable scrambleTable = MakeTable(true);
constexpr ByteTable unscrambleTable = MakeTable(false);

// Every byte of a packed file passes through here: sixteen at a time where
// the processor can, by the table elsewhere.
void Unscramble(unsigned char* p, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi8(static_cast<char>(ScrambleKey));
    // The bits of each byte that a right rotation keeps in the low part.
    const __m128i low = _mm_set1_epi8(static_cast<char>(0xFF >> ScrambleRotation));
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        v = _mm_sub_epi8(_mm_xor_si128(v, key), key);
        // There are no byte shifts: shift 16-bit lanes and drop the bits
        // that crossed from the neighbouring byte.
        __m128i right = _mm_and_si128(_mm_srli_epi16(v, ScrambleRotation), low);
        __m128i left = _mm_andnot_si128(low, _mm_slli_epi16(v, 8 - ScrambleRotation));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(right, left));
    }
#endif
    for (; i < n; ++i)
        p[i] = unscrambleTable.map[p[i]];
}

}  // namespace

ScrambleStream::ScrambleStream(std::unique_ptr<Stream> source) : inner(std::move(source)) {}

ScrambleStream::~ScrambleStream()
{
    if (inner->IsOpen())
        inner->Close();
}

Stream* ScrambleStream::Clone() const
{
    return new ScrambleStream(std::unique_ptr<Stream>(inner->Clone()));
}

int ScrambleStream::Read(void* buf, int n)
{
    int got = inner->Read(buf, n);
    if (got > 0)
        Unscramble(static_cast<unsigned char*>(buf), got);
    return got;
}

int ScrambleStream::Write(const void* buf, int n)
{
    if (n <= 0)
        return 0;
    const unsigned char* in = static_cast<const unsigned char*>(buf);
    unsigned char* block = new unsigned char[n];
    for (int i = 0; i < n; ++i)
        block[i] = scrambleTable.map[in[i]];
    int written = inner->Write(block, n);
    delete[] block;
    return written;
}
