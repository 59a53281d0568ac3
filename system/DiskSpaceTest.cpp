/*
 * Checks GetDiskSpace and FreeDiskSpace, mostly with two fake system calls and at the end against
 * the real drives. The fakes read their answers from the global fake and record their calls there;
 * the fixture resets it before each test. A test changes the fields it cares about, calls with the
 * table WithEx or WithoutEx, and then looks at the result, the outputs and the call counts.
 */
#include "system/DiskSpace.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <windows.h>

#include <string>

namespace {

// Stand-ins for the two system calls: each records its calls and the root it
// was given, and answers as the current test tells it.
struct FakeSystem {
    int exCalls = 0;
    int clusterCalls = 0;
    std::string exRoot;
    std::string clusterRoot;
    // Kept apart from the text because a null root is stored as "", which alone could not be told
    // from an empty string.
    bool exRootNull = false;
    bool clusterRootNull = false;

    BOOL exResult = TRUE;
    DWORD exError = 0;
    uint64_t exFree = 0;
    uint64_t exTotal = 0;

    BOOL clusterResult = TRUE;
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
};

// Global because the system calls' signatures have no room for a context argument.
FakeSystem fake;

BOOL WINAPI FakeFreeSpaceEx(LPCSTR root, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                            PULARGE_INTEGER totalFree)
{
    ++fake.exCalls;
    fake.exRootNull = root == nullptr;
    fake.exRoot = root != nullptr ? root : "";
    // GetDiskSpace passes null here, as the real call allows.
    if (totalFree != nullptr)
        totalFree->QuadPart = 0;
    if (!fake.exResult) {
        // GetDiskSpace chooses between failing and falling back by GetLastError, so the fake has
        // to set it before returning.
        SetLastError(fake.exError);
        return FALSE;
    }
    freeToCaller->QuadPart = fake.exFree;
    total->QuadPart = fake.exTotal;
    return TRUE;
}

BOOL WINAPI FakeFreeSpace(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                          LPDWORD totalClusters)
{
    ++fake.clusterCalls;
    fake.clusterRootNull = root == nullptr;
    fake.clusterRoot = root != nullptr ? root : "";
    if (!fake.clusterResult) {
        SetLastError(ERROR_INVALID_DRIVE);
        return FALSE;
    }
    *sectorsPerCluster = fake.sectorsPerCluster;
    *bytesPerSector = fake.bytesPerSector;
    *freeClusters = fake.freeClusters;
    *totalClusters = fake.totalClusters;
    return TRUE;
}

const DiskSpaceCalls WithEx = {FakeFreeSpaceEx, FakeFreeSpace};
const DiskSpaceCalls WithoutEx = {nullptr, FakeFreeSpace};

class DiskSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears counts, roots and failures left by the test before. The two calls are then given
        // different answers, 5000000000 free bytes from the 64-bit one and 6553600000 from the
        // clusters, so a result shows which call it came from.
        fake = FakeSystem();
        fake.exFree = 5000000000ull;
        fake.exTotal = 9000000000ull;
        // 64 sectors of 512 bytes: 32768 bytes a cluster.
        fake.sectorsPerCluster = 64;
        fake.bytesPerSector = 512;
        fake.freeClusters = 200000;
        fake.totalClusters = 1000000;
    }
};

}  // namespace

TEST_F(DiskSpaceTest, RejectsDriveIndexesOutsideTheAlphabetWithoutAskingTheSystem)
{
    // The nearest values outside -1..25 on both sides, and the extremes of int, where adding the
    // index to 'A' would give no drive letter.
    const int drives[] = {-2, 26, 27, 100, INT_MIN, INT_MAX};
    for (int drive : drives) {
        // 7 is a marker: finding it afterwards proves that a refused call did not write to the
        // output.
        uint64_t freeBytes = 7;
        uint64_t total = 7;
        EXPECT_FALSE(GetDiskSpace(WithEx, drive, &freeBytes, &total)) << drive;
        EXPECT_EQ(freeBytes, 7u) << drive;
        EXPECT_EQ(total, 7u) << drive;
        EXPECT_EQ(FreeDiskSpace(WithEx, drive), -1.0) << drive;
        EXPECT_FALSE(GetDiskSpace(drive, &freeBytes, &total)) << drive;
        EXPECT_EQ(FreeDiskSpace(drive), -1.0) << drive;
    }
    EXPECT_EQ(fake.exCalls, 0);
    EXPECT_EQ(fake.clusterCalls, 0);
}

TEST_F(DiskSpaceTest, NamesTheDriveByItsRootOrPassesNoneForTheCurrentOne)
{
    struct Case {
        int drive;
        const char* root;  // null: no root passed
    };
    const Case cases[] = {{0, "A:\\"}, {2, "C:\\"}, {25, "Z:\\"}, {-1, nullptr}};
    for (const Case& c : cases) {
        // Null outputs are allowed, so these calls serve just to record the root. Both tables are
        // used because each hands the root to a different fake.
        ASSERT_TRUE(GetDiskSpace(WithEx, c.drive, nullptr, nullptr)) << c.drive;
        ASSERT_TRUE(GetDiskSpace(WithoutEx, c.drive, nullptr, nullptr)) << c.drive;
        EXPECT_EQ(fake.exRootNull, c.root == nullptr) << c.drive;
        EXPECT_EQ(fake.clusterRootNull, c.root == nullptr) << c.drive;
        if (c.root != nullptr) {
            EXPECT_EQ(fake.exRoot, c.root);
            EXPECT_EQ(fake.clusterRoot, c.root);
        }
    }
}

TEST_F(DiskSpaceTest, TakesTheAnswerOfThe64BitCallWhenItWorks)
{
    uint64_t freeBytes = 0;
    uint64_t total = 0;
    ASSERT_TRUE(GetDiskSpace(WithEx, 3, &freeBytes, &total));
    EXPECT_EQ(freeBytes, 5000000000ull);
    EXPECT_EQ(total, 9000000000ull);
    EXPECT_EQ(fake.clusterCalls, 0);
    EXPECT_EQ(FreeDiskSpace(WithEx, 3), 5000000000.0);
}

TEST_F(DiskSpaceTest, FallsBackToClustersMultipliedOutIn64Bits)
{
    // Two ways into the fallback: a null pointer in the table, or a call that is there but fails
    // with ERROR_CALL_NOT_IMPLEMENTED.
    struct Case {
        const char* what;
        const DiskSpaceCalls* calls;
        DWORD exError;
    };
    const Case cases[] = {
        {"64-bit call missing", &WithoutEx, 0},
        {"64-bit call not implemented", &WithEx, ERROR_CALL_NOT_IMPLEMENTED},
    };
    for (const Case& c : cases) {
        // Has no effect in the first case, where the table holds no 64-bit call to fail.
        fake.exResult = FALSE;
        fake.exError = c.exError;
        fake.clusterCalls = 0;
        uint64_t freeBytes = 0;
        uint64_t total = 0;
        ASSERT_TRUE(GetDiskSpace(*c.calls, 2, &freeBytes, &total)) << c.what;
        EXPECT_EQ(fake.clusterCalls, 1) << c.what;
        // 64 * 512 * 200000 for the free bytes and 64 * 512 * 1000000 for the total; both exceed
        // 32 bits.
        EXPECT_EQ(freeBytes, 6553600000ull) << c.what;
        EXPECT_EQ(total, 32768000000ull) << c.what;
        EXPECT_EQ(FreeDiskSpace(*c.calls, 2), 6553600000.0) << c.what;
    }
}

TEST_F(DiskSpaceTest, KeepsTheProductWholeForClustersOfHugeGeometry)
{
    fake.sectorsPerCluster = 0x10000;
    fake.bytesPerSector = 0x10000;  // 2^32 bytes a cluster: no 32-bit product holds it
    fake.freeClusters = 3;
    uint64_t freeBytes = 0;
    ASSERT_TRUE(GetDiskSpace(WithoutEx, 2, &freeBytes, nullptr));
    // 0x10000 * 0x10000 is 2^32, which would be 0 in 32 bits; three such clusters give 3 * 2^32.
    EXPECT_EQ(freeBytes, 3ull << 32);
}

TEST_F(DiskSpaceTest, FailsOnAnyOtherErrorOfThe64BitCallWithoutFallingBack)
{
    const DWORD errors[] = {ERROR_ACCESS_DENIED, ERROR_INVALID_DRIVE, ERROR_NOT_READY};
    for (DWORD error : errors) {
        fake.exResult = FALSE;
        fake.exError = error;
        uint64_t freeBytes = 7;
        EXPECT_FALSE(GetDiskSpace(WithEx, 2, &freeBytes, nullptr)) << error;
        EXPECT_EQ(freeBytes, 7u) << error;
        EXPECT_EQ(FreeDiskSpace(WithEx, 2), -1.0) << error;
    }
    // Checked after the loop, so it covers both calls made for each of the three errors.
    EXPECT_EQ(fake.clusterCalls, 0);
}

TEST_F(DiskSpaceTest, FailsWhenTheClusterCallFails)
{
    fake.clusterResult = FALSE;
    uint64_t freeBytes = 7;
    EXPECT_FALSE(GetDiskSpace(WithoutEx, 2, &freeBytes, nullptr));
    EXPECT_EQ(freeBytes, 7u);
    EXPECT_EQ(FreeDiskSpace(WithoutEx, 2), -1.0);
}

TEST(DiskSpace, AnswersForTheSystemDriveAsTheSystemDoes)
{
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, nullptr));

    uint64_t ourTotal = 0;
    uint64_t ourFree = 0;
    ASSERT_TRUE(GetDiskSpace(2, &ourFree, &ourTotal));
    // The total can be compared exactly, but the free space may change between the two calls and
    // is therefore only held within bounds.
    EXPECT_EQ(ourTotal, total.QuadPart);
    EXPECT_GT(ourFree, 0u);
    EXPECT_LE(ourFree, ourTotal);
    EXPECT_GT(FreeDiskSpace(2), 0.0);
    EXPECT_GT(FreeDiskSpace(-1), 0.0);
}

TEST(DiskSpace, FailsForADriveThatIsNotThere)
{
    DWORD drives = GetLogicalDrives();
    int missing = -1;
    // Bit i of the mask stands for drive 'A' + i. The search runs from Z down to D and stops at
    // the first clear bit; A, B and C are not considered.
    for (int i = 25; i >= 3 && missing < 0; --i)
        if ((drives & (1u << i)) == 0)
            missing = i;
    // With all letters from D to Z in use there is no drive to test with, and -1 would ask for the
    // current drive instead.
    ASSERT_GE(missing, 0);
    EXPECT_EQ(FreeDiskSpace(missing), -1.0);
}
