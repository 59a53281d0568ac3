#include "core/Checksum.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <nmmintrin.h>
#define KIT_CHECKSUM_X86 1
#endif

namespace {

constexpr uint32_t Polynomial = 0x82F63B78u;  // reflected

// The hardware path sums three independent streams of StreamBytes each and
// joins them afterwards, because the instruction's latency (three cycles)
// is three times its throughput: one stream alone waits two cycles in
// three.
constexpr size_t StreamBytes = 8192;
constexpr size_t ShortStreamBytes = 256;

uint64_t LoadLittle64(const unsigned char* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;  // both builds are little-endian x86
}

// Slicing by eight: table[k][b] is the register after byte b followed by k
// zero bytes.
struct Tables {
    uint32_t slice[8][256];
    // shift[k][b]: the register after ShortStreamBytes (shortShift) or
    // StreamBytes (longShift) zero bytes, starting from byte b in byte
    // position k of the register; the shift is linear, so a register's four
    // bytes are looked up and the results combined by exclusive or.
    uint32_t longShift[4][256];
    uint32_t shortShift[4][256];

    Tables()
    {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t r = b;
            for (int i = 0; i < 8; ++i)
                r = (r >> 1) ^ (Polynomial & (0u - (r & 1)));
            slice[0][b] = r;
        }
        for (uint32_t b = 0; b < 256; ++b) {
            for (int k = 1; k < 8; ++k)
                slice[k][b] = (slice[k - 1][b] >> 8) ^ slice[0][slice[k - 1][b] & 0xFF];
        }
        FillShift(longShift, StreamBytes);
        FillShift(shortShift, ShortStreamBytes);
    }

    // The register after the eight bytes at p.
    uint32_t Step(uint32_t r, const unsigned char* p) const
    {
        uint64_t v = LoadLittle64(p) ^ r;
        return slice[7][v & 0xFF] ^ slice[6][(v >> 8) & 0xFF] ^ slice[5][(v >> 16) & 0xFF] ^
               slice[4][(v >> 24) & 0xFF] ^ slice[3][(v >> 32) & 0xFF] ^ slice[2][(v >> 40) & 0xFF] ^
               slice[1][(v >> 48) & 0xFF] ^ slice[0][v >> 56];
    }

    // The register (no inversions) after count more bytes. Long inputs go
    // as three streams at once, as on the hardware path: one step's table
    // lookups wait for the step before, three independent ones do not.
    uint32_t Raw(uint32_t r, const unsigned char* p, size_t count) const
    {
        for (; count >= 3 * StreamBytes; p += 3 * StreamBytes, count -= 3 * StreamBytes) {
            uint32_t r1 = 0, r2 = 0;
            for (size_t i = 0; i < StreamBytes; i += 8) {
                r = Step(r, p + i);
                r1 = Step(r1, p + StreamBytes + i);
                r2 = Step(r2, p + 2 * StreamBytes + i);
            }
            r = Join(longShift, r, r1, r2);
        }
        for (; count >= 8; p += 8, count -= 8)
            r = Step(r, p);
        for (; count > 0; ++p, --count)
            r = (r >> 8) ^ slice[0][(r ^ *p) & 0xFF];
        return r;
    }

    // The register over three consecutive streams of one length, from the
    // registers of each (the second and third started from zero) and the
    // shift over that length.
    static uint32_t Join(const uint32_t (&shift)[4][256], uint32_t r0, uint32_t r1, uint32_t r2)
    {
        return Shift(shift, Shift(shift, r0) ^ r1) ^ r2;
    }

    static uint32_t Shift(const uint32_t (&shift)[4][256], uint32_t r)
    {
        return shift[0][r & 0xFF] ^ shift[1][(r >> 8) & 0xFF] ^ shift[2][(r >> 16) & 0xFF] ^ shift[3][r >> 24];
    }

    uint32_t RawZeros(uint32_t r, size_t count) const
    {
        for (; count > 0; --count)
            r = (r >> 8) ^ slice[0][r & 0xFF];
        return r;
    }

    void FillShift(uint32_t (&shift)[4][256], size_t zeros) const
    {
        uint32_t bit[32];
        for (int i = 0; i < 32; ++i)
            bit[i] = RawZeros(1u << i, zeros);
        for (int k = 0; k < 4; ++k) {
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t r = 0;
                for (int i = 0; i < 8; ++i) {
                    if (b & (1u << i))
                        r ^= bit[8 * k + i];
                }
                shift[k][b] = r;
            }
        }
    }
};

const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

#if KIT_CHECKSUM_X86

bool ProcessorHasCrc32c()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    return (c & bit_SSE4_2) != 0;
}

// Three streams of length bytes each from p, joined into r.
__attribute__((target("sse4.2"))) uint32_t RawThreeStreams(uint32_t r, const unsigned char* p, size_t length,
                                                           const uint32_t (&shift)[4][256])
{
    uint64_t r0 = r, r1 = 0, r2 = 0;
    const unsigned char* end = p + length;
    for (; p < end; p += 8) {
        r0 = _mm_crc32_u64(r0, LoadLittle64(p));
        r1 = _mm_crc32_u64(r1, LoadLittle64(p + length));
        r2 = _mm_crc32_u64(r2, LoadLittle64(p + 2 * length));
    }
    return Tables::Join(shift, static_cast<uint32_t>(r0), static_cast<uint32_t>(r1), static_cast<uint32_t>(r2));
}

__attribute__((target("sse4.2"))) uint32_t RawHardware(uint32_t r, const unsigned char* p, size_t count)
{
    const Tables& t = TheTables();
    for (; count >= 3 * StreamBytes; p += 3 * StreamBytes, count -= 3 * StreamBytes)
        r = RawThreeStreams(r, p, StreamBytes, t.longShift);
    for (; count >= 3 * ShortStreamBytes; p += 3 * ShortStreamBytes, count -= 3 * ShortStreamBytes)
        r = RawThreeStreams(r, p, ShortStreamBytes, t.shortShift);
    uint64_t r64 = r;
    for (; count >= 8; p += 8, count -= 8)
        r64 = _mm_crc32_u64(r64, LoadLittle64(p));
    r = static_cast<uint32_t>(r64);
    for (; count > 0; ++p, --count)
        r = _mm_crc32_u8(r, *p);
    return r;
}

#endif

}  // namespace

uint32_t UpdateChecksumPortable(uint32_t checksum, const void* bytes, size_t count)
{
    return ~TheTables().Raw(~checksum, static_cast<const unsigned char*>(bytes), count);
}

bool ChecksumUsesHardware()
{
#if KIT_CHECKSUM_X86
    static const bool hardware = ProcessorHasCrc32c();
    return hardware;
#else
    return false;
#endif
}

uint32_t UpdateChecksum(uint32_t checksum, const void* bytes, size_t count)
{
#if KIT_CHECKSUM_X86
    if (ChecksumUsesHardware())
        return ~RawHardware(~checksum, static_cast<const unsigned char*>(bytes), count);
#endif
    return UpdateChecksumPortable(checksum, bytes, count);
}

void FormatChecksum(uint32_t checksum, char (&text)[ChecksumTextLength + 1])
{
    static const char digits[] = "0123456789abcdef";
    for (int i = ChecksumTextLength - 1; i >= 0; --i) {
        text[i] = digits[checksum & 0xF];
        checksum >>= 4;
    }
    text[ChecksumTextLength] = 0;
}

bool ParseChecksum(const char* text, uint32_t& checksum)
{
    uint32_t value = 0;
    for (int i = 0; i < ChecksumTextLength; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            value = (value << 4) | static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = (value << 4) | static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
    }
    if (text[ChecksumTextLength] != 0)
        return false;
    checksum = value;
    return true;
}
