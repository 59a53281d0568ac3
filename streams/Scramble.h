#pragma once

// The archive's byte scrambling, shared by Setup (which unscrambles) and the
// archive tool (which scrambles). Each byte is transformed on its own,
// whatever its position:
//   write: rotate left by ScrambleRotation, add ScrambleKey (mod 256), XOR ScrambleKey
//   read:  XOR ScrambleKey, subtract ScrambleKey (mod 256), rotate right
// Changing either constant makes every archive built before unreadable.
constexpr unsigned char ScrambleKey = 0xA7;
constexpr int ScrambleRotation = 3;  // 1 to 7

constexpr unsigned char ScrambleByte(unsigned char b)
{
    unsigned char rotated = static_cast<unsigned char>((b << ScrambleRotation) | (b >> (8 - ScrambleRotation)));
    return static_cast<unsigned char>(static_cast<unsigned char>(rotated + ScrambleKey) ^ ScrambleKey);
}

constexpr unsigned char UnscrambleByte(unsigned char b)
{
    unsigned char added = static_cast<unsigned char>((b ^ ScrambleKey) - ScrambleKey);
    return static_cast<unsigned char>((added >> ScrambleRotation) | (added << (8 - ScrambleRotation)));
}
