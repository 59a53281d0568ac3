#pragma once

#include "core/Str.h"

// A byte source or sink: disk files, archive members, memory blocks and the
// filters stacked on them. A stream describes its source and is created
// closed; it is opened and closed explicitly, possibly several times.
//
// Contract shared by every kind:
// - Positions, lengths and counts are signed 32-bit. Booleans report success.
// - Read(buf, n) stores up to n bytes and returns how many it stored. A short
//   count means the source had no more bytes at that moment (end of data),
//   or that it failed after those bytes; -1 means the source cannot be read
//   further: a file whose device failed (an I/O error), or damaged data in a
//   decoding stream. Once a stream has returned -1 it keeps returning it
//   until it is closed (a decoding stream also until a seek back), so a
//   caller that wants to try again closes it and opens it afresh. Filters
//   pass -1 on from their inner stream. n <= 0 reads nothing and returns 0.
// - Write(buf, n) returns the count written; a short count is a failure.
// - Operations on a stream in the wrong state fail cleanly: reading,
//   writing, seeking or measuring a closed stream returns 0, false or -1,
//   and opening an open stream returns false and leaves it as it was.
// - No stream shows anything to the user; callers decide what to say.
// - A stream built on another (the filters and PackReader) takes it closed,
//   as a std::unique_ptr, and owns it: it opens and closes it with itself
//   and deletes it with itself. Nothing else holds or uses that stream.
class Stream {
public:
    virtual ~Stream() = default;

    // A new, closed stream of the same kind over the same source, owned by
    // the caller.
    virtual Stream* Clone() const = 0;
    // Whether the stream could be opened for reading now.
    virtual bool Exists();
    // Whether reading has reached the end.
    virtual bool AtEnd();
    virtual bool IsOpen() = 0;
    // Open for reading at position 0.
    virtual bool OpenRead() = 0;
    // Open an existing source for reading and writing at position 0.
    virtual bool OpenReadWrite() = 0;
    // Create or truncate the source and open it for writing.
    virtual bool OpenWrite() = 0;
    virtual bool Close() = 0;
    virtual int Read(void* buf, int n) = 0;
    virtual int Write(const void* buf, int n) = 0;
    // Reads one line into line, without its LF and a CR directly before it.
    // Lines longer than 2,047 bytes come back in pieces. Returns the count of
    // bytes stored: 0 both for an empty line and at the end of the data, so
    // callers test AtEnd before each call.
    virtual int ReadLine(Str& line);
    // Writes the text and CR LF; returns the count of text bytes written.
    virtual int WriteLine(const Str& line);
    virtual bool SetLength(int n) = 0;
    // Sets the length to the current position.
    virtual bool TruncateHere();
    virtual int Length() = 0;
    virtual int Tell() = 0;
    virtual bool SeekRelative(int delta);
    virtual bool Seek(int pos) = 0;
    // Moves to n bytes before the end.
    virtual bool SeekFromEnd(int n);

protected:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream& operator=(const Stream&) = default;
};

// Longest piece that ReadLine returns in one call.
constexpr int MaxLineLength = 2047;
