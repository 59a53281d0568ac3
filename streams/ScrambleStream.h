#pragma once

#include <memory>

#include "streams/Stream.h"

// Applies the archive's byte scrambling (streams/Scramble.h): reading
// unscrambles, writing scrambles. Positions are the same on both sides, so
// every other operation passes straight to the inner stream.
//
// The stream owns the inner stream it is constructed on (given closed); an
// inner stream still open when the stream is destroyed is closed first.
class ScrambleStream : public Stream {
public:
    explicit ScrambleStream(std::unique_ptr<Stream> source);
    ~ScrambleStream() override;
    ScrambleStream(const ScrambleStream&) = delete;
    ScrambleStream& operator=(const ScrambleStream&) = delete;

    // A closed ScrambleStream on a clone of the inner stream.
    Stream* Clone() const override;
    bool Exists() override { return inner->Exists(); }
    bool AtEnd() override { return inner->AtEnd(); }
    bool IsOpen() override { return inner->IsOpen(); }
    bool OpenRead() override { return inner->OpenRead(); }
    bool OpenReadWrite() override { return inner->OpenReadWrite(); }
    bool OpenWrite() override { return inner->OpenWrite(); }
    bool Close() override { return inner->Close(); }
    // Unscrambles the bytes read in place.
    int Read(void* buf, int n) override;
    // Scrambles a copy; the caller's bytes stay as they are.
    int Write(const void* buf, int n) override;
    bool SetLength(int n) override { return inner->SetLength(n); }
    int Length() override { return inner->Length(); }
    int Tell() override { return inner->Tell(); }
    bool SeekRelative(int delta) override { return inner->SeekRelative(delta); }
    bool Seek(int p) override { return inner->Seek(p); }
    bool SeekFromEnd(int n) override { return inner->SeekFromEnd(n); }

private:
    std::unique_ptr<Stream> inner;
};
