/*
 * Answers how many bytes a drive has free and in total, through whichever system call is
 * available. The overloads without a DiskSpaceCalls look up the 64-bit call and pass the table on;
 * the others work from the table they are given, which lets a caller put its own functions in
 * place. Outputs are written just before a successful return, so a failure leaves them as they
 * were.
 */
#include "system/DiskSpace.h"

#include "system/Handles.h"

namespace {

constexpr int LastDrive = 25;

void Store(uint64_t* out, uint64_t value)
{
    if (out != nullptr)
        *out = value;
}

}  // namespace

bool GetDiskSpace(const DiskSpaceCalls& calls, int drive, uint64_t* freeBytes, uint64_t* totalBytes)
{
    if (drive < -1 || drive > LastDrive)
        return false;
    char rootText[] = "A:\\";
    rootText[0] = static_cast<char>('A' + drive);
    // A null root makes both system calls answer for the current drive.
    const char* root = drive == -1 ? nullptr : rootText;

    if (calls.freeSpaceEx != nullptr) {
        ULARGE_INTEGER available;
        ULARGE_INTEGER total;
        if (calls.freeSpaceEx(root, &available, &total, nullptr)) {
            Store(freeBytes, available.QuadPart);
            Store(totalBytes, total.QuadPart);
            return true;
        }
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
            return false;
    }
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    // Called without a null check: the table must hold a freeSpace function.
    if (!calls.freeSpace(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return false;
    // Every product in 64 bits: the byte counts of today's drives exceed 32
    // bits, and so could a cluster of absurd geometry.
    uint64_t bytesPerCluster = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    // With 64 sectors of 512 bytes a cluster has 32768 bytes, and 200000 free clusters make
    // 6553600000.
    Store(freeBytes, bytesPerCluster * freeClusters);
    Store(totalBytes, bytesPerCluster * totalClusters);
    return true;
}

bool GetDiskSpace(int drive, uint64_t* freeBytes, uint64_t* totalBytes)
{
    if (drive < -1 || drive > LastDrive)
        return false;
    // Looked up by name so that the program still starts on systems whose
    // kernel predates the call.
    LibraryHandle kernel(LoadLibraryA("KERNEL32.DLL"));
    DiskSpaceCalls calls = {nullptr, GetDiskFreeSpaceA};
    if (kernel)
        calls.freeSpaceEx = reinterpret_cast<FreeSpaceExCall>(
            reinterpret_cast<void*>(GetProcAddress(kernel.Get(), "GetDiskFreeSpaceExA")));
    return GetDiskSpace(calls, drive, freeBytes, totalBytes);
}

double FreeDiskSpace(const DiskSpaceCalls& calls, int drive)
{
    uint64_t freeBytes = 0;
    if (!GetDiskSpace(calls, drive, &freeBytes, nullptr))
        return -1.0;
    // A double holds whole numbers exactly up to 2^53, far above usual drive sizes.
    return static_cast<double>(freeBytes);
}

double FreeDiskSpace(int drive)
{
    uint64_t freeBytes = 0;
    if (!GetDiskSpace(drive, &freeBytes, nullptr))
        return -1.0;
    return static_cast<double>(freeBytes);
}
