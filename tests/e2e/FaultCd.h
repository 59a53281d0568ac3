#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

// The CD drive that tests/faultfs/fault-cd.sh makes in the prefix: X:, a
// read-only view of a folder the scenario fills, whose reads of chosen
// bytes of a file fail, or wait until the scenario lets them go
// (tests/faultfs/FaultFsControl.h). Setup runs from its root as
// from a real disc.
namespace scenario {

class FaultCd {
public:
    // Why this run has no such drive; empty when it has one.
    static std::string Missing();

    // The drive's root as Setup sees it ("X:"), and the folder it serves.
    static std::string Path();
    static std::string Source();
    static std::string SourceFile(const std::string& relative) { return Source() + "\\" + relative; }

    // A copy of the sample CD with the Setup.exe of this build, and no
    // fault: what a scenario starts from.
    bool Fill();

    // The length bytes of path (relative to the root) from offset on are
    // damaged: a read that starts in them fails, one that runs into them
    // reads short.
    bool Fail(const std::string& path, uint64_t offset, uint64_t length);
    // A read of path that meets those bytes waits until Step, Release or
    // Clear.
    bool Hold(const std::string& path, uint64_t offset, uint64_t length);
    // The reads waiting now go on; the next one that meets held bytes
    // waits again.
    bool Step() { return Command("step"); }
    // The hold rules go and the waiting reads go on.
    bool Release() { return Command("release"); }
    // Every rule goes.
    bool Clear() { return Command("clear"); }

    struct Status {
        int held = -1;           // reads waiting now
        unsigned long holds = 0;  // reads held since the mount
        unsigned long fails = 0;  // reads failed since the mount
    };
    Status ReadStatus() const;
    // Waits until a read is held that came after the first `since` holds.
    bool WaitHeld(unsigned long since, DWORD timeoutMs) const;

private:
    bool Command(const std::string& command) const;
};

// Where the stored data of member name lie in an archive's bytes; false
// when the archive has no such member.
bool MemberData(const std::string& pak, const std::string& name, uint32_t& offset, uint32_t& size);

}  // namespace scenario
