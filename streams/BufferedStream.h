#pragma once

#include "streams/Stream.h"

// Reads its inner stream in blocks of bufferSize bytes and hands the bytes
// out in whatever sizes the reader asks for; reads of at least bufferSize go
// straight to the inner stream. A request is served by at most one refill, so
// a short count means the inner stream had no more bytes at that moment.
//
// Writes go to the inner stream's own position, which is ahead of the
// reader's after buffered reads: do not mix reads and writes on one stream.
class BufferedStream : public Stream {
public:
    BufferedStream(Stream& source, int bufferSize);
    ~BufferedStream() override;
    BufferedStream(const BufferedStream&) = delete;
    BufferedStream& operator=(const BufferedStream&) = delete;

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
    BufferedStream(Stream* ownedInner, int bufferSize);
    bool Opened(bool ok);
    int Fill();

    Stream* inner;
    int pos = -1;
    unsigned char* buffer = nullptr;
    int bufferSize;
    int valid = 0;
    int index = -1;
};
