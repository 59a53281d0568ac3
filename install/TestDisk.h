#pragma once

// The disk as the install's unit tests give it to the copy stage and the
// measuring: the real files below a temporary directory, reached from the
// Windows paths the stage writes, with streams that fail on purpose.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "install/CopyStage.h"

// A stream fault: the read or the write with this index (0 for the first
// call after the stream was made, counted across opens) fails once for the
// file: a retry through a stream made afresh reads well, as a disc cleaned
// and put back does.
struct Fault {
    // EndsEarly: the read and every later one of that stream give 0 bytes,
    // a file that ends before its length, as a damaged disc may read.
    // FlipsBit: the read gives its bytes with one bit of the first flipped,
    // as a scratch that the disc does not notice.
    enum Kind { None, ReadFails, ShortWrite, EndsEarly, FlipsBit };
    Kind kind = None;
    int call = 0;
};

// Passes everything to the stream it owns but the one faulty call: a read
// that reports damage (-1), or a write that puts half the block on disk and
// reports the short count.
class FaultStream : public Stream {
public:
    // struck is shared by the streams of one file: set once the fault has
    // struck.
    FaultStream(std::unique_ptr<Stream> inner, Fault fault, bool& struck)
        : inner(std::move(inner)), fault(fault), struck(struck)
    {
    }

    Stream* Clone() const override
    {
        return new FaultStream(std::unique_ptr<Stream>(inner->Clone()), fault, struck);
    }
    bool Exists() override { return inner->Exists(); }
    bool AtEnd() override { return inner->AtEnd(); }
    bool IsOpen() override { return inner->IsOpen(); }
    bool OpenRead() override { return inner->OpenRead(); }
    bool OpenReadWrite() override { return inner->OpenReadWrite(); }
    bool OpenWrite() override { return inner->OpenWrite(); }
    bool Close() override { return inner->Close(); }
    int Read(void* buf, int n) override
    {
        int call = reads++;
        if (Strikes(Fault::ReadFails, call))
            return -1;
        if (Strikes(Fault::EndsEarly, call))
            ended = true;
        if (ended)
            return 0;
        int got = inner->Read(buf, n);
        if (got > 0 && Strikes(Fault::FlipsBit, call))
            static_cast<unsigned char*>(buf)[0] ^= 0x10;
        return got;
    }
    int Write(const void* buf, int n) override
    {
        if (Strikes(Fault::ShortWrite, writes++) && n > 1)
            return inner->Write(buf, n / 2);
        return inner->Write(buf, n);
    }
    bool SetLength(int n) override { return inner->SetLength(n); }
    int Length() override { return inner->Length(); }
    int Tell() override { return inner->Tell(); }
    bool Seek(int p) override { return inner->Seek(p); }

private:
    bool Strikes(Fault::Kind kind, int call)
    {
        if (fault.kind != kind || call != fault.call || struck)
            return false;
        struck = true;
        return true;
    }

    std::unique_ptr<Stream> inner;
    Fault fault;
    int reads = 0;
    int writes = 0;
    bool ended = false;
    bool& struck;
};

// The host's own form of a path the stage wrote with backslashes.
inline Str HostPath(const Str& path)
{
#if defined(_WIN32)
    return path;
#else
    Str host(path);
    host.ReplaceAll("\\", '/');
    return host;
#endif
}

// The real disk, with faults for chosen files: plain files by their path as
// the stage names them, packed files by their member name.
class TestDisk : public RealDisk {
public:
    std::unique_ptr<Stream> PlainFile(const Str& path) override
    {
        return WithFault(RealDisk::PlainFile(HostPath(path)), path);
    }
    int PlainLength(const Str& path) override { return RealDisk::PlainLength(HostPath(path)); }
    std::unique_ptr<Stream> Destination(const Str& path, const Str& source, const Str& archive) override
    {
        return WithFault(RealDisk::Destination(HostPath(path), HostPath(source), HostPath(archive)), path);
    }
    std::unique_ptr<Stream> PackedMember(const Str& archivePath, const Str& name) override
    {
        ++membersOpened;
        return WithFault(RealDisk::PackedMember(HostPath(archivePath), name), name);
    }
    int PackedLength(const Str& archivePath, const Str& name) override
    {
        return RealDisk::PackedLength(HostPath(archivePath), name);
    }
    bool Remove(const Str& path) override { return RealDisk::Remove(HostPath(path)); }
    bool SameFile(const Str& a, const Str& b) override { return RealDisk::SameFile(HostPath(a), HostPath(b)); }
    bool Replace(const Str& from, const Str& to) override { return RealDisk::Replace(HostPath(from), HostPath(to)); }
    bool Rename(const Str& from, const Str& to) override { return RealDisk::Rename(HostPath(from), HostPath(to)); }
    bool Exists(const Str& path) override { return RealDisk::Exists(HostPath(path)); }
    bool Discard(const Str& path) override { return RealDisk::Discard(HostPath(path)); }
    bool Copy(const Str& from, const Str& to) override { return RealDisk::Copy(HostPath(from), HostPath(to)); }

    std::map<std::string, Fault> faults;
    int membersOpened = 0;

private:
    std::unique_ptr<Stream> WithFault(std::unique_ptr<Stream> stream, const Str& key)
    {
        // The stage's workers open their files at the same time.
        std::lock_guard<std::mutex> hold(lock);
        auto found = faults.find(key.CStr());
        if (found == faults.end())
            return stream;
        return std::make_unique<FaultStream>(std::move(stream), found->second, struck[key.CStr()]);
    }

    std::map<std::string, bool> struck;
    std::mutex lock;
};
