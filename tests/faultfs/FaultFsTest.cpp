// kit-faultfs mounted for real: it serves the source directory byte for
// byte and read-only, fails reads from the chosen offset of the chosen file,
// holds them until stepped or released, and goes when unmounted.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/faultfs/FaultFsControl.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int DeadlineMs = 10000;

// Monotonic, so a change of the system's clock can neither cut a wait short nor stretch it.
long NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Polls every 5 ms and returns as soon as the condition holds, so a long timeout costs time only
// when something is wrong. The condition is tested before the clock, so it runs at least once, and
// one that comes true during the last sleep still counts.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = DeadlineMs)
{
    long end = NowMs() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (NowMs() >= end)
            return false;
        usleep(5000);
    }
}

// Repeatable pseudo-random bytes: the same seed gives the same file, and bytes served from a wrong
// offset would not match. The unsigned arithmetic wraps at 32 bits, and the top byte is taken
// because the low bits of such a generator repeat quickly. Seed 1 becomes 0x41C67EA6, so the first
// byte is 0x41.
std::string Bytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

struct Status {
    // Not a count the daemon can report, so a status that was not understood cannot pass for
    // "nothing held".
    int held = -1;
    unsigned long holds = 0;
    unsigned long fails = 0;
};

// What pread gives at offset: the bytes, or the error number.
struct ReadResult {
    std::string bytes;
    // Stays 0 for a short read as well; only the length of bytes tells that one apart.
    int error = 0;
};

// Each test gets its own source directory, mount point and daemon process. SetUp fills the source
// and mounts it, the tests steer the daemon through Command and watch it through ReadStatus, and
// TearDown unmounts and checks how the process ended. Reads that may be held belong in readers,
// because they block their thread until a later command.
class FaultFs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp here, but TearDown still runs; mounted is still false then, which
        // makes it return at once.
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "/dev/fuse cannot be opened for reading and writing: " << strerror(errno);
        std::filesystem::create_directories(source.Path() / "Test" / "Images");
        WriteWholeFile(source.File("Setup.pak"), pak);
        WriteWholeFile(source.File("Test/Images/DAMIER.BMP"), picture);
        WriteWholeFile(source.File("MIDI mappings.txt"), "mappings");
        WriteWholeFile(source.File("empty"), "");
        mountPoint = mounts.File("cd");
        std::filesystem::create_directory(mountPoint);
        Mount();
    }

    // May be called again once the previous daemon has ended, so it first resets what Running
    // recorded about that one. A failed ASSERT returns from this function only, with mounted still
    // false.
    void Mount()
    {
        daemonEnded = false;
        exitStatus = -1;
        std::string program = KIT_FAULTFS;
        std::string src = source.Path().string();
        char* argv[] = {program.data(), src.data(), mountPoint.data(), nullptr};
        ASSERT_EQ(0, posix_spawn(&daemon, program.c_str(), nullptr, nullptr, argv, environ));
        // The directory below the mount is empty, so the control file can be seen only once the
        // mount is up. A daemon that ends early stops the wait without using up the deadline.
        ASSERT_TRUE(WaitFor([&] { return Exists(Control()) || !Running(); })) << "no mount after " << DeadlineMs;
        ASSERT_TRUE(Running()) << "kit-faultfs ended without mounting";
        mounted = true;
    }

    void TearDown() override
    {
        if (!mounted)
            return;
        // Nothing may stay held, or the unmount would wait for the reader.
        Command("clear");
        // Joined before the unmount, since a file a reader has open would keep the mount busy, and
        // a thread still joinable when the vector is destroyed would terminate the test program.
        for (std::thread& t : readers)
            t.join();
        std::string command = "fusermount3 -u " + mountPoint;
        EXPECT_EQ(0, system(command.c_str()));
        EXPECT_TRUE(WaitFor([&] { return !Running(); })) << "kit-faultfs still runs after the unmount";
        // Last resort, so that one stuck daemon does not leave a mount behind for later runs: -z
        // detaches the mount even while it is busy. exitStatus stays -1 on this path, so the check
        // below fails too.
        if (Running()) {
            kill(daemon, SIGKILL);
            waitpid(daemon, nullptr, 0);
            command += " -z";
            system(command.c_str());
        }
        EXPECT_EQ(0, exitStatus);
    }

    // Reaps the daemon when it has ended and keeps its status. The result must be remembered: a
    // second waitpid for a reaped process returns -1, which would read as still running.
    bool Running()
    {
        if (daemonEnded)
            return false;
        int status = 0;
        if (waitpid(daemon, &status, WNOHANG) != daemon)
            return true;
        daemonEnded = true;
        // A death by signal is told as a shell does, 128 plus the signal's number, so SIGKILL
        // gives 137.
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    std::string Path(const std::string& relative) const { return mountPoint + "/" + relative; }
    std::string Control() const { return Path(faultfs::ControlName); }

    // Writes one command; 0, or the error number the write gave.
    int Command(const std::string& command)
    {
        int fd = open(Control().c_str(), O_WRONLY);
        if (fd < 0)
            return errno;
        // The whole command goes in one write, because the daemon parses each write by itself. A
        // refusal arrives as this write's error, and errno is taken before close can change it.
        int error = write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size()) ? 0 : errno;
        close(fd);
        return error;
    }

    Status ReadStatus()
    {
        Status s;
        std::string text = ReadWholeFile(Control());
        // The format that prints the status also scans it, so the fields of Status must keep the
        // types it names: int, then two unsigned long.
        if (sscanf(text.c_str(), faultfs::StatusFormat, &s.held, &s.holds, &s.fails) != 3)
            ADD_FAILURE() << "status not understood: " << text;
        return s;
    }

    // A single pread with no loop: a short result is what the tests look for, and reading on would
    // run into the damaged bytes. After an error bytes is empty.
    static ReadResult ReadAt(const std::string& path, off_t offset, size_t size)
    {
        ReadResult r;
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            r.error = errno;
            return r;
        }
        r.bytes.resize(size);
        ssize_t n = pread(fd, r.bytes.data(), size, offset);
        if (n < 0) {
            r.error = errno;
            n = 0;
        }
        r.bytes.resize(static_cast<size_t>(n));
        close(fd);
        return r;
    }

    const std::string pak = Bytes(300000, 1);
    const std::string picture = Bytes(70000, 2);
    TempDir source;
    TempDir mounts;
    std::string mountPoint;
    pid_t daemon = 0;
    bool mounted = false;
    bool daemonEnded = false;
    int exitStatus = -1;
    std::vector<std::thread> readers;
};

TEST_F(FaultFs, ServesTheSourceByteForByte)
{
    EXPECT_EQ(pak, ReadWholeFile(Path("Setup.pak")));
    EXPECT_EQ(picture, ReadWholeFile(Path("Test/Images/DAMIER.BMP")));
    EXPECT_EQ("mappings", ReadWholeFile(Path("MIDI mappings.txt")));
    EXPECT_EQ("", ReadWholeFile(Path("empty")));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mountPoint))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting is by byte value, which puts capitals before small
    // letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"MIDI mappings.txt", "Setup.pak", "Test", "empty", faultfs::ControlName}),
              names);
    // A change to the source shows at once.
    WriteWholeFile(source.File("late"), "late");
    EXPECT_EQ("late", ReadWholeFile(Path("late")));
    EXPECT_EQ(0, ReadStatus().held);
}

// The kernel sends a file's release after its last close without waiting
// for it, so the mount can end with files the daemon still holds open (here
// for certain: one open across the end). It ends as it does with none; under
// the sanitizers a file it did not free is a leak and a failing status.
TEST_F(FaultFs, EndsAsCleanWithAFileStillOpen)
{
    // Ends the daemon without fusermount3 and returns the status Running collected. Clearing
    // mounted keeps TearDown from unmounting what is already gone.
    auto endBySignal = [&] {
        kill(daemon, SIGTERM);
        EXPECT_TRUE(WaitFor([&] { return !Running(); })) << "kit-faultfs still runs after SIGTERM";
        mounted = false;
        return exitStatus;
    };
    int fd = open(Path("Setup.pak").c_str(), O_RDONLY);
    ASSERT_LE(0, fd) << strerror(errno);
    char byte = 0;
    EXPECT_EQ(1, read(fd, &byte, 1));
    int withAFileOpen = endBySignal();
    close(fd);
    ASSERT_FALSE(Running());

    // The same ending with no file open gives the status to compare with, so the test does not
    // depend on which number a SIGTERM leads to.
    ASSERT_NO_FATAL_FAILURE(Mount());
    EXPECT_EQ(endBySignal(), withAFileOpen);
}

TEST_F(FaultFs, IsReadOnly)
{
    EXPECT_EQ(-1, open(Path("Setup.pak").c_str(), O_WRONLY));
    EXPECT_EQ(EROFS, errno);
    EXPECT_EQ(-1, open(Path("new").c_str(), O_WRONLY | O_CREAT, 0644));
    EXPECT_EQ(EROFS, errno);
    EXPECT_EQ(-1, unlink(Path("empty").c_str()));
    EXPECT_EQ(EROFS, errno);
    EXPECT_EQ(-1, mkdir(Path("dir").c_str(), 0755));
    EXPECT_EQ(EROFS, errno);
    EXPECT_EQ(-1, rename(Path("empty").c_str(), Path("moved").c_str()));
    EXPECT_EQ(EROFS, errno);
    // Looks at the source itself, not through the mount, to show that none of the refused calls
    // reached it.
    EXPECT_EQ(pak, ReadWholeFile(source.File("Setup.pak")));
    EXPECT_TRUE(Exists(source.File("empty")));
}

struct FailCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    off_t damagedAt;
    off_t damagedLength;
    off_t readAt;
    size_t size;
    size_t expectBytes;  // what the read gives
    int expectError;
};

// The damage covers 100000 up to, but not including, 101000, and the cases sit on its edges:
// 100999 fails, 101000 reads whole. The read at 65536 would end at 131072, so it stops at the
// damage after 34464 bytes.
const FailCase failCases[] = {
    {"ReadBeforeTheDamageIsWhole", 100000, 1000, 0, 65536, 65536, 0},
    {"ReadRunningIntoTheDamageIsShort", 100000, 1000, 65536, 65536, 100000 - 65536, 0},
    {"ReadStartingInTheDamageFails", 100000, 1000, 100000, 65536, 0, EIO},
    {"ReadStartingInItsLastByteFails", 100000, 1000, 100999, 10, 0, EIO},
    {"ReadAfterTheDamageIsWhole", 100000, 1000, 101000, 65536, 65536, 0},
    {"FromTheFirstByteToTheEnd", 0, 300000, 0, 1, 0, EIO},
};

class FaultFsFail : public FaultFs, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FaultFsFail, ReadsReachingTheOffset)
{
    const FailCase& c = GetParam();
    // The name's case differs from the file's on purpose: rules ignore it.
    ASSERT_EQ(0, Command("fail " + std::to_string(c.damagedAt) + " " + std::to_string(c.damagedLength) + " setup.PAK"));
    ReadResult r = ReadAt(Path("Setup.pak"), c.readAt, c.size);
    EXPECT_EQ(c.expectError, r.error);
    EXPECT_EQ(pak.substr(static_cast<size_t>(c.readAt), c.expectBytes), r.bytes);
    // Only a read refused with EIO counts as failed; one cut short does not.
    EXPECT_EQ(c.expectError != 0 ? 1u : 0u, ReadStatus().fails);
    // Other files read as before; after clear, so does this one.
    EXPECT_EQ(picture, ReadWholeFile(Path("Test/Images/DAMIER.BMP")));
    ASSERT_EQ(0, Command("clear"));
    EXPECT_EQ(pak, ReadWholeFile(Path("Setup.pak")));
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultFsFail, ::testing::ValuesIn(failCases),
                         [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

TEST_F(FaultFs, FailOnAPathWithBackslashesAndBlanks)
{
    // Only the first two blanks separate fields, the rest is the path. With damage from byte 4 on,
    // "mappings" reads as "mapp".
    ASSERT_EQ(0, Command("fail 4 100 MIDI mappings.txt"));
    ASSERT_EQ(0, Command("fail 65536 10 Test\\Images\\DAMIER.BMP"));
    ReadResult r = ReadAt(Path("MIDI mappings.txt"), 0, 100);
    EXPECT_EQ("mapp", r.bytes);
    EXPECT_EQ(EIO, ReadAt(Path("MIDI mappings.txt"), 4, 100).error);
    EXPECT_EQ(EIO, ReadAt(Path("Test/Images/DAMIER.BMP"), 65536, 100).error);
    EXPECT_EQ(pak, ReadWholeFile(Path("Setup.pak")));
}

TEST_F(FaultFs, HoldWaitsUntilStepThenHoldsTheNextReadOfTheBytes)
{
    // Holds 131072 up to 262144. The two reads below end and start exactly at those edges; the
    // second gets the file's last 37856 bytes.
    ASSERT_EQ(0, Command("hold 131072 131072 Setup.pak"));
    // Reads beside the held bytes go on.
    EXPECT_EQ(pak.substr(0, 65536), ReadAt(Path("Setup.pak"), 0, 65536).bytes);
    EXPECT_EQ(pak.substr(262144), ReadAt(Path("Setup.pak"), 262144, 65536).bytes);
    EXPECT_EQ(0u, ReadStatus().holds);

    std::atomic<int> done{0};
    ReadResult first, second;
    readers.emplace_back([&] {
        first = ReadAt(Path("Setup.pak"), 65536, 131072);
        ++done;
        second = ReadAt(Path("Setup.pak"), 196608, 65536);
        ++done;
    });
    ASSERT_TRUE(WaitFor([&] { return ReadStatus().held == 1; }));
    EXPECT_EQ(1u, ReadStatus().holds);
    EXPECT_EQ(0, done.load());
    // Held reads do not stop the rest of the file system.
    EXPECT_EQ(picture, ReadWholeFile(Path("Test/Images/DAMIER.BMP")));
    EXPECT_EQ(0, done.load());

    ASSERT_EQ(0, Command("step"));
    // Both counts are needed: just after the step, held can still be 1 for the first read, which
    // has not woken yet. With holds at 2 the reader has passed its first ++done, so first may be
    // looked at.
    ASSERT_TRUE(WaitFor([&] { return ReadStatus().holds == 2 && ReadStatus().held == 1; }));
    EXPECT_EQ(1, done.load());
    EXPECT_EQ(pak.substr(65536, 131072), first.bytes);

    ASSERT_EQ(0, Command("release"));
    ASSERT_TRUE(WaitFor([&] { return done.load() == 2; }));
    EXPECT_EQ(pak.substr(196608, 65536), second.bytes);
    EXPECT_EQ(0, ReadStatus().held);
    // The rule is gone with the release.
    EXPECT_EQ(pak, ReadWholeFile(Path("Setup.pak")));
    EXPECT_EQ(2u, ReadStatus().holds);
}

TEST_F(FaultFs, HoldThenFailGivesTheErrorOnRelease)
{
    ASSERT_EQ(0, Command("hold 0 1 Setup.pak"));
    std::atomic<bool> done{false};
    ReadResult r;
    readers.emplace_back([&] {
        r = ReadAt(Path("Setup.pak"), 0, 4096);
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return ReadStatus().held == 1; }));
    // Adding a rule wakes nobody. The daemon looks for damage after the wait, so the read already
    // held meets this rule once it is released.
    ASSERT_EQ(0, Command("fail 0 1 Setup.pak"));
    ASSERT_EQ(0, Command("release"));
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    EXPECT_EQ(EIO, r.error);
    EXPECT_EQ(1u, ReadStatus().fails);
}

TEST_F(FaultFs, CommandsThatCannotBeParsedFail)
{
    // Some of these need care: "hold 1 1 " loses its trailing blank and so has no path, the
    // 23-digit offset overflows the conversion, and the last offset is the largest allowed,
    // leaving no room for even one byte.
    for (const char* bad : {"fail", "fail 12", "fail 12 Setup.pak", "fail 12 0 Setup.pak", "fail x 1 Setup.pak",
                            "fail -1 1 Setup.pak", "fail 1 -1 Setup.pak", "hold 1 1 ", "hold 1 1", "step now",
                            "wipe 1 1 Setup.pak", "fail 99999999999999999999999 1 Setup.pak",
                            "fail 9223372036854775807 1 Setup.pak"})
        EXPECT_EQ(EINVAL, Command(bad)) << '"' << bad << '"';
    EXPECT_EQ(pak, ReadWholeFile(Path("Setup.pak")));
    // A newline at the end, as echo writes it, is accepted.
    EXPECT_EQ(0, Command("clear\n"));
}

}  // namespace
