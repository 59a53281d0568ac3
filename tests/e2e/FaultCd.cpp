/*
 * Controls a drive with injected read faults by writing one text command at a time to a control
 * file in its root, and reads its counters back from the same file. The drive and the folder it
 * serves come from environment variables, so a FaultCd object holds no state of its own. A
 * scenario calls Fill first, then sets its rules, with MemberData turning an archive member into
 * the byte range they take.
 */
#include "tests/e2e/FaultCd.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "streams/PackFormat.h"
#include "tests/e2e/Scenario.h"
#include "tests/faultfs/FaultFsControl.h"

namespace scenario {

std::string FaultCd::Missing()
{
    if (!WindowsPathFromEnvironment("KIT_FAULT_CD").empty() && !Source().empty())
        return "";
    const char* why = getenv("KIT_FAULT_CD_MISSING");
    if (why != nullptr && why[0] != 0)
        return why;
    return "KIT_FAULT_CD names no drive: the test runs without tests/faultfs/fault-cd.sh";
}

std::string FaultCd::Path()
{
    return WindowsPathFromEnvironment("KIT_FAULT_CD");
}

std::string FaultCd::Source()
{
    return WindowsPathFromEnvironment("KIT_FAULT_CD_SOURCE");
}

bool FaultCd::Fill()
{
    // Rules go by path, so one left from an earlier scenario could hit the fresh copy too.
    if (!Clear()) {
        ADD_FAILURE() << "the control file of " << Path() << " does not answer";
        return false;
    }
    RemoveTree(Source());
    return CopySampleCd(Source());
}

bool FaultCd::Fail(const std::string& path, uint64_t offset, uint64_t length)
{
    return Command("fail " + std::to_string(offset) + " " + std::to_string(length) + " " + path);
}

bool FaultCd::Hold(const std::string& path, uint64_t offset, uint64_t length)
{
    return Command("hold " + std::to_string(offset) + " " + std::to_string(length) + " " + path);
}

bool FaultCd::Command(const std::string& command) const
{
    std::string control = Path() + "\\" + faultfs::ControlName;
    // OPEN_EXISTING makes a missing control file a failure instead of creating an ordinary file.
    HANDLE file = CreateFileA(control.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = ::WriteFile(file, command.data(), static_cast<DWORD>(command.size()), &written, nullptr) &&
              written == command.size();
    CloseHandle(file);
    return ok;
}

FaultCd::Status FaultCd::ReadStatus() const
{
    Status status;
    std::string text = ReadFile(Path() + "\\" + faultfs::ControlName);
    // Text without all three numbers gives -1, which WaitHeld does not take for a waiting read.
    if (sscanf(text.c_str(), faultfs::StatusFormat, &status.held, &status.holds, &status.fails) != 3)
        status.held = -1;
    return status;
}

bool FaultCd::WaitHeld(unsigned long since, DWORD timeoutMs) const
{
    return robot::WaitFor(
        [&] {
            Status s = ReadStatus();
            // With since at 3, a read still waiting from the third hold does not count; holds must
            // reach 4.
            return s.held > 0 && s.holds > since;
        },
        timeoutMs);
}

bool MemberData(const std::string& pak, const std::string& name, uint32_t& offset, uint32_t& size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pak.data());
    if (pak.size() < static_cast<size_t>(PackHeaderSize) || !HasPackMagic(p))
        return false;
    PackHeader header = DecodePackHeader(p);
    for (int i = 0; i < header.count; ++i) {
        size_t at = header.dirOffset + static_cast<size_t>(i) * PackEntrySize;
        // The directory's place and count come from the archive itself, so each entry is checked
        // to lie inside it before decoding.
        if (at + PackEntrySize > pak.size())
            return false;
        PackEntry entry = DecodePackEntry(p + at);
        // A name that fills its whole field has no ending zero, hence the bounded length.
        if (std::string(entry.name, strnlen(entry.name, PackNameSize)) == name) {
            offset = entry.offset;
            size = entry.size;
            return true;
        }
    }
    return false;
}

}  // namespace scenario
