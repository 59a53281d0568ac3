#pragma once

#include <stddef.h>
#include <stdint.h>

// The per-file checksum of the install manifest: CRC-32C (Castagnoli,
// reflected polynomial 0x82F63B78, initial and final inversion), the CRC of
// iSCSI and ext4. "123456789" gives e3069283.
//
// It is CRC-32C rather than zlib's CRC-32 because x86 computes it in one
// instruction (SSE4.2), and every installed byte goes through it: measured
// by bench/ChecksumBench.cpp, 20 GB/s against zlib's crc32 at 3.4 GB/s,
// that is under 2 % rather than 10 % of an install running at 330 MB/s.
// Processors without SSE4.2 take a table path (2.3 to 3 GB/s, zlib's
// speed), chosen once at run time.

// The checksum of no bytes, where a running checksum starts.
constexpr uint32_t ChecksumStart = 0;

// The checksum of the bytes already summed in checksum followed by count
// more bytes. Summing a file in pieces of any sizes gives the same value as
// summing it at once.
uint32_t UpdateChecksum(uint32_t checksum, const void* bytes, size_t count);

// The same through the table path only, whatever the processor offers; for
// tests and benchmarks.
uint32_t UpdateChecksumPortable(uint32_t checksum, const void* bytes, size_t count);

// Whether UpdateChecksum uses the processor's instruction here.
bool ChecksumUsesHardware();

// The text form a FILE line carries: exactly eight lowercase hexadecimal
// digits, most significant first ("e3069283").
constexpr int ChecksumTextLength = 8;

// Writes the text form and a terminating NUL into text.
void FormatChecksum(uint32_t checksum, char (&text)[ChecksumTextLength + 1]);

// Reads the text form: true, with checksum set, only when text is exactly
// eight lowercase hexadecimal digits; otherwise false and checksum unchanged.
bool ParseChecksum(const char* text, uint32_t& checksum);
