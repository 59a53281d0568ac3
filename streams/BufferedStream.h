#pragma once

#include <memory>

#include "streams/Stream.h"

// Reads its inner stream in blocks of bufferSize bytes and hands the bytes
// out in whatever sizes the reader asks for; reads of at least bufferSize go
// straight to the inner stream. A request is served by at most one refill, so
// a short count means the inner stream had no more bytes at that moment, or
// failed after them; its -1 comes with the next read.
//
// Writes go to the inner stream's own position, which is ahead of the
// reader's after buffered reads: do not mix reads and writes on one stream.
//
// The stream owns the inner stream it is constructed on (given closed) and
// opens and closes it with itself.
class BufferedStream : public Stream {
public:
    BufferedStream(std::unique_ptr<Stream> source, int bufferSize);
    ~BufferedStream() override;
    BufferedStream(const BufferedStream&) = delete;
    BufferedStream& operator=(const BufferedStream&) = delete;

    // A closed BufferedStream of the same size on a clone of the inner stream.
    Stream* Clone() const override;
    bool Exists() override { return inner->Exists(); }
    bool AtEnd() override;
    bool IsOpen() override { return pos != -1; }
    bool OpenRead() override;
    bool OpenReadWrite() override;
    bool OpenWrite() override;
    bool Close() override;
    int Read(void* buf, int n) override;
    int Write(const void* buf, int n) override;
    bool SetLength(int n) override { return inner->SetLength(n); }
    int Length() override { return inner->Length(); }
    int Tell() override { return pos; }
    bool SeekRelative(int delta) override;
    bool Seek(int p) override;
    bool SeekFromEnd(int n) override;

private:
    bool Opened(bool ok);
    int Fill();

    std::unique_ptr<Stream> inner;
    int pos = -1;
    std::unique_ptr<unsigned char[]> buffer;
    int bufferSize;
    int valid = 0;
    int index = -1;
};
