#pragma once

#include <memory>

#include "streams/Decoder.h"
#include "streams/Stream.h"

// Reads the decoded bytes of a compressed member (streams/MemberFormat.h)
// from its inner stream, which holds the compressed bytes. The stream owns
// the inner stream it is constructed on (given closed) and opens and closes
// it with itself. Read-only: the writing operations fail.
//
// Read returns -1 once the data prove damaged (an inner stream that fails to
// read counts as data cut short), after the bytes decoded before the damage
// have been returned; it keeps returning -1 until a seek back restarts
// decoding. Seeking forward decodes and discards the bytes passed over,
// seeking backward decodes again from the start; a seek fails when it would
// pass the end or damaged data.
class DecompressStream : public Stream {
public:
    explicit DecompressStream(std::unique_ptr<Stream> source);
    ~DecompressStream() override;
    DecompressStream(const DecompressStream&) = delete;
    DecompressStream& operator=(const DecompressStream&) = delete;

    // A closed DecompressStream on a clone of the inner stream.
    Stream* Clone() const override;
    // True after the whole data were read without damage; true when closed.
    bool AtEnd() override;
    bool IsOpen() override { return decoder != nullptr; }
    // Opens the inner stream and reads the decoded length; fails when the
    // inner stream cannot be opened, holds fewer than 4 bytes, or gives a
    // length that a stream position cannot hold.
    bool OpenRead() override;
    bool OpenReadWrite() override { return false; }
    bool OpenWrite() override { return false; }
    // Closes the inner stream as well, so that the stream can be opened again.
    bool Close() override;
    int Read(void* buf, int n) override;
    int Write(const void*, int) override { return 0; }
    bool SetLength(int) override { return false; }
    // The decoded length; -1 while closed.
    int Length() override;
    // The count of decoded bytes passed; -1 while closed.
    int Tell() override;
    bool SeekRelative(int delta) override;
    bool Seek(int p) override;
    bool SeekFromEnd(int n) override;

    // Reads a length field from source at its position: the decoded length,
    // or -1 when source ends within the field or the length is more than a
    // stream position can hold.
    static int ReadLength(Stream& source);

private:
    bool SeekTo(int64_t target);
    bool Rewind();

    std::unique_ptr<Stream> inner;
    std::unique_ptr<Decoder> decoder;
};
