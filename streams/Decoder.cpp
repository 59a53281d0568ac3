#include "streams/Decoder.h"

#include <stddef.h>
#include <string.h>

namespace {

constexpr int WindowMask = Decoder::WindowSize - 1;
// Output room the fast loop needs for one whole group: eight longest
// matches, plus the 32 bytes that the last one's wide copy may write.
constexpr int FastRoom = MemberGroupItems * MemberMaxMatch + 16;
// Input the fast loop needs for one whole group: a flag byte and eight
// matches, plus the 8 bytes that a literal run's wide copy may read.
constexpr int FastInput = 24;

// Copies a match whose source lies in the output of this call. It may write
// up to 32 bytes, inside the room that the fast loop keeps; bytes past the
// match are overwritten by later items or lie past the count returned.
inline void CopyNear(unsigned char* op, const unsigned char* src, int distance, int length)
{
    if (distance >= 16) {
        memcpy(op, src, 16);
        memcpy(op + 16, src + 16, 16);
        return;
    }
    if (distance >= 8) {
        // The first distance bytes of a are one period of the pattern.
        // Storing a again at whole periods repeats it without loading what
        // was just stored, which would wait for that store to complete.
        unsigned char a[16];
        memcpy(a, src, 16);
        memcpy(op, a, 16);
        if (distance == 8) {
            memcpy(op + 8, a, 16);
            memcpy(op + 16, a, 16);
            return;
        }
        memcpy(op + distance, a, 16);
        return;
    }
    if (distance == 1) {
        memset(op, *src, 32);
        return;
    }
    for (int i = 0; i < length; ++i)
        op[i] = src[i];
}

inline int TrailingZeros(unsigned v)
{
#if defined(__GNUC__)
    return __builtin_ctz(v);
#else
    int n = 0;
    while ((v & 1) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
#endif
}

}  // namespace

Decoder::Decoder(Stream& source, int total) : source(source), total(total > 0 ? total : 0) {}

void Decoder::Restart()
{
    inPos = 0;
    inCount = -1;
    produced = 0;
    flags = 0;
    copyFrom = 0;
    copyEnd = 0;
    state = StateBetween;
    base = 0;
}

int Decoder::Decode(unsigned char* out, int n)
{
    if (state == StateDamaged)
        return -1;
    if (state == StateEnded || n <= 0)
        return 0;
    int want = total - produced < n ? total - produced : n;
    int count = Run(out, want);
    Remember(out, count);
    if (state != StateDamaged && produced == total)
        Finish();
    if (state == StateDamaged && count == 0)
        return -1;
    return count;
}

int Decoder::Run(unsigned char* out, int want)
{
    base = produced;
    int count = 0;
    if (state == StateInMatch) {
        count = CopyMatch(out, count, want);
        if (state == StateInMatch)
            return count;
    }
    while (count < want) {
        if (AtGroupStart() && want - count >= FastRoom) {
            if (inCount - inPos < FastInput)
                Refill();
            if (inCount - inPos >= FastInput) {
                count = FastGroups(out, count, want);
                if (state == StateDamaged)
                    return count;
                continue;
            }
        }
        // The exact path: one item at a time, for the ends of the output
        // and of the input.
        if (!NextFlag()) {
            state = StateDamaged;
            return count;
        }
        if (flags & 1) {
            int c = ReadByte();
            if (c < 0) {
                state = StateDamaged;
                return count;
            }
            out[count++] = static_cast<unsigned char>(c);
            ++produced;
            continue;
        }
        int lo = ReadByte();
        int hi = lo < 0 ? -1 : ReadByte();
        if (hi < 0 || !StartMatch(lo, hi)) {
            state = StateDamaged;
            return count;
        }
        count = CopyMatch(out, count, want);
    }
    return count;
}

// Whole groups while the input block holds one and the output has room for
// one, so that nothing inside needs checking but the match distance. Wide
// copies may write past an item's end; later items overwrite those bytes.
int Decoder::FastGroups(unsigned char* out, int count, int want)
{
    const unsigned char* ip = inBuf + inPos;
    const unsigned char* const ipEnd = inBuf + inCount;
    unsigned char* op = out + count;
    unsigned char* const opStop = out + (want - FastRoom);
    while (op <= opStop && ipEnd - ip >= FastInput) {
        // Bits above the group's remaining items are zero, so a literal run
        // never counts past the eighth item.
        unsigned f = *ip++;
        for (int k = 0; k < 8;) {
            if (f & 1) {
                int run = TrailingZeros(~f);
                memcpy(op, ip, 8);
                op += run;
                ip += run;
                f >>= run;
                k += run;
                // A run ends at a match or at the end of the group.
                if (k == 8)
                    break;
            }
            unsigned lo = ip[0];
            unsigned hi = ip[1];
            ip += 2;
            f >>= 1;
            ++k;
            int distance = MatchDistance(lo, hi);
            int length = MatchLength(hi);
            ptrdiff_t done = op - out;
            if (distance <= done) {
                CopyNear(op, op - distance, distance, length);
            } else {
                int64_t from = base + done - distance;
                if (from < 0) {
                    inPos = static_cast<int>(ip - inBuf);
                    produced = base + static_cast<int>(done);
                    state = StateDamaged;
                    return static_cast<int>(done);
                }
                int at = static_cast<int>(from & WindowMask);
                if (from + length <= base && at + length <= WindowSize) {
                    memcpy(op, window + at, static_cast<size_t>(length));
                } else {
                    for (int i = 0; i < length; ++i) {
                        int64_t p = from + i;
                        op[i] = p >= base ? out[p - base] : window[p & WindowMask];
                    }
                }
            }
            op += length;
        }
    }
    inPos = static_cast<int>(ip - inBuf);
    count = static_cast<int>(op - out);
    produced = base + count;
    flags = 0;
    return count;
}

int Decoder::CopyMatch(unsigned char* out, int count, int want)
{
    int64_t left = copyEnd - copyFrom;
    int take = want - count < left ? want - count : static_cast<int>(left);
    for (int i = 0; i < take; ++i) {
        int64_t p = copyFrom + i;
        out[count + i] = p >= base ? out[p - base] : window[p & WindowMask];
    }
    copyFrom += take;
    produced += take;
    state = copyFrom == copyEnd ? StateBetween : StateInMatch;
    return count + take;
}

bool Decoder::StartMatch(int lo, int hi)
{
    int distance = MatchDistance(static_cast<unsigned>(lo), static_cast<unsigned>(hi));
    // Before the start of the data there is nothing to copy.
    if (distance > produced)
        return false;
    copyFrom = produced - distance;
    copyEnd = copyFrom + MatchLength(static_cast<unsigned>(hi));
    state = StateInMatch;
    return true;
}

bool Decoder::NextFlag()
{
    flags >>= 1;
    if ((flags & 0x100) == 0) {
        int c = ReadByte();
        if (c < 0)
            return false;
        flags = static_cast<unsigned>(c) | 0xFF00;
    }
    return true;
}

int Decoder::ReadByte()
{
    if (inPos >= inCount && !Refill())
        return -1;
    return inBuf[inPos++];
}

// Keeps the unread bytes and tops the block up behind them, so that the fast
// loop finds whole groups in it; a read that yields nothing ends the input.
bool Decoder::Refill()
{
    int rem = inCount > inPos ? inCount - inPos : 0;
    if (rem > 0 && inPos > 0)
        memmove(inBuf, inBuf + inPos, static_cast<size_t>(rem));
    inPos = 0;
    inCount = rem;
    int got = source.Read(inBuf + rem, InputBlock - rem);
    if (got <= 0)
        return false;
    inCount = rem + (got < InputBlock - rem ? got : InputBlock - rem);
    return true;
}

// The decoded length is reached: the data are whole only when no match runs
// past it and the input ends right here.
void Decoder::Finish()
{
    if (state == StateInMatch || inPos < inCount || Refill()) {
        state = StateDamaged;
        return;
    }
    state = StateEnded;
}

// Matches of the next call reach back into this call's output, which the
// caller may change meanwhile: keep its last window's worth.
void Decoder::Remember(const unsigned char* out, int count)
{
    int keep = count < WindowSize ? count : WindowSize;
    int from = count - keep;
    int at = (base + from) & WindowMask;
    int first = keep < WindowSize - at ? keep : WindowSize - at;
    memcpy(window + at, out + from, static_cast<size_t>(first));
    memcpy(window, out + from + first, static_cast<size_t>(keep - first));
}
