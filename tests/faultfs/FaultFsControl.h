#pragma once

// The control file of kit-faultfs, shared by the file system and the tests
// that steer it (host tests and the Windows scenarios, which see the mount
// as a CD drive).
//
// The file lies in the mount's root beside the served files. Each write is
// one command; a read gives the status line.
//
//   fail OFFSET LENGTH PATH
//                      the LENGTH bytes of PATH from OFFSET on are damaged:
//                      a read that starts in them fails with EIO, one that
//                      starts before them and runs into them reads short,
//                      up to OFFSET; reads beside them read as ever
//   hold OFFSET LENGTH PATH
//                      a read of PATH that meets those bytes waits, whole,
//                      until a step, release or clear
//   step               the reads waiting now go on; the hold rules stay, so
//                      the next read that meets the bytes waits again
//   release            the hold rules go, the waiting reads go on
//   clear              every rule goes, the waiting reads go on
//
// PATH is relative to the mount's root, with "/" or "\" between components,
// compared ignoring ASCII case, as a CD's names are on Windows. OFFSET and
// LENGTH are decimal byte counts, LENGTH at least 1. A command that cannot be
// parsed fails the write with EINVAL.
//
// Status: "held=H holds=N fails=F\n": the reads waiting now, the reads that
// have been held since the mount, and the reads failed since the mount. A
// test that steps waits for holds to grow to see the next read stopped.
namespace faultfs {

constexpr const char ControlName[] = "faultfs.ctl";
constexpr const char StatusFormat[] = "held=%d holds=%lu fails=%lu\n";

}  // namespace faultfs
