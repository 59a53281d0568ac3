#pragma once

#include <stdint.h>

#include "streams/MemberFormat.h"
#include "streams/Stream.h"

// Decodes the package archive's compressed member format
// (streams/MemberFormat.h), resumably: a call may stop in the middle of a
// group or a match and the next call goes on.
//
// The length field is read by the owner, which positions the source just
// after it. Damaged data are detected, never decoded into garbage: a match
// reaching before the start of the data, input ending before the decoded
// length is reached, a match running past it, or input left over after it.
class Decoder {
public:
    static constexpr int InputBlock = 256;
    static constexpr int WindowSize = MemberWindowSize;

    // source is not owned and must be positioned after the length field.
    Decoder(Stream& source, int total);
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes up to n bytes into out and returns the count, which is below n
    // only at the end of the data or where damage was found. Once damage is
    // found, the bytes before it are returned first and every later call
    // returns -1. Never writes beyond out + n.
    int Decode(unsigned char* out, int n);
    // Back to the start of the data; the caller has put the source back just
    // after the length field.
    void Restart();

    int Produced() const { return produced; }
    int Total() const { return total; }
    bool Damaged() const { return state == StateDamaged; }

private:
    // The loop checks for room before it takes a flag bit, so a literal never
    // waits between calls and only a match can be cut.
    enum : int { StateBetween = 0, StateInMatch = 3, StateEnded = -1, StateDamaged = -2 };

    int Run(unsigned char* out, int want);
    int FastGroups(unsigned char* out, int count, int want);
    int CopyMatch(unsigned char* out, int count, int want);
    bool StartMatch(int lo, int hi);
    bool NextFlag();
    int ReadByte();
    bool Refill();
    void Finish();
    void Remember(const unsigned char* out, int count);
    bool AtGroupStart() const { return ((flags >> 1) & 0x100) == 0; }

    Stream& source;
    unsigned char inBuf[InputBlock] = {};
    int inPos = 0;
    int inCount = -1;
    // Output position p is kept at window[p % WindowSize]. Zeroed, although
    // no byte is ever read from it before it was written.
    unsigned char window[WindowSize] = {};
    int produced = 0;
    int total;
    // Flag byte in bits 0-7; marker ones in bits 8-15 run out after the
    // eighth item.
    unsigned flags = 0;
    // Wide enough that a match near the largest length cannot overflow.
    int64_t copyFrom = 0;
    int64_t copyEnd = 0;
    int state = StateBetween;
    // Output position of out[0] in the running call.
    int base = 0;
};
