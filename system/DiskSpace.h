#pragma once

#include <stdint.h>
#include <windows.h>

// Free and total bytes of a drive, named by its index: 0 for A up to 25 for
// Z, -1 for the current drive. The 64-bit free-space call is looked up at
// run time; where the system lacks it, or reports it as not implemented
// (error 120), the answer comes from the cluster-based call, multiplied out
// in 64 bits.

using FreeSpaceExCall = BOOL(WINAPI*)(LPCSTR root, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                      PULARGE_INTEGER totalFree);
using FreeSpaceCall = BOOL(WINAPI*)(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                    LPDWORD freeClusters, LPDWORD totalClusters);

// The two system calls the answer comes from. freeSpaceEx is null when the
// system does not offer it.
struct DiskSpaceCalls {
    FreeSpaceExCall freeSpaceEx;
    FreeSpaceCall freeSpace;
};

// Stores the bytes free to the caller and the drive's total bytes in the
// outputs that are given (either may be null). False for an index outside
// -1..25 (the system is not asked), when the calls fail, and when the 64-bit
// call fails with any error but 120.
bool GetDiskSpace(int drive, uint64_t* freeBytes, uint64_t* totalBytes);
bool GetDiskSpace(const DiskSpaceCalls& calls, int drive, uint64_t* freeBytes, uint64_t* totalBytes);

// The bytes free to the caller, or -1.0 on failure.
double FreeDiskSpace(int drive);
double FreeDiskSpace(const DiskSpaceCalls& calls, int drive);
