#pragma once

#include <stdint.h>

#include "streams/Stream.h"

// A read-only stream over a block of bytes that it does not own; the block
// must outlive the stream. A seek reaches any position from the start to the
// end of the block, both included; a seek outside the block fails and leaves
// the position as it was.
class MemoryStream : public Stream {
public:
    MemoryStream(const void* data, int size);
    ~MemoryStream() override;

    Stream* Clone() const override;
    bool Exists() override { return data != nullptr; }
    bool AtEnd() override { return pos >= size; }
    bool IsOpen() override { return pos != -1; }
    bool OpenRead() override;
    bool OpenReadWrite() override { return false; }
    bool OpenWrite() override { return false; }
    bool Close() override;
    int Read(void* buf, int n) override;
    int Write(const void*, int) override { return 0; }
    bool SetLength(int) override { return false; }
    int Length() override { return size; }
    int Tell() override { return pos; }
    bool SeekRelative(int delta) override;
    bool Seek(int p) override;
    bool SeekFromEnd(int n) override;

protected:
    MemoryStream(const MemoryStream&) = default;

    const unsigned char* data;
    int size;
    int pos = -1;

private:
    bool SeekTo(int64_t p);
};
