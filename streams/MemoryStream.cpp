/*
 * Serves reads from a caller's memory block through one position, where -1 means closed. OpenRead
 * moves it to 0, reads and successful seeks keep it between 0 and size, and Close returns it to
 * -1. Each seek works out an absolute position for SeekTo to check.
 */
#include "streams/MemoryStream.h"

#include <string.h>

MemoryStream::MemoryStream(const void* data, int size)
    : data(static_cast<const unsigned char*>(data)), size(data != nullptr && size > 0 ? size : 0)
{
}

MemoryStream::~MemoryStream()
{
    pos = -1;
}

Stream* MemoryStream::Clone() const
{
    return new MemoryStream(data, size);
}

bool MemoryStream::OpenRead()
{
    if (data == nullptr || pos != -1)
        return false;
    pos = 0;
    return true;
}

bool MemoryStream::Close()
{
    pos = -1;
    return true;
}

int MemoryStream::Read(void* buf, int n)
{
    // A closed stream, a position outside the block or a negative count
    // reads nothing.
    if (pos < 0 || pos >= size || n <= 0)
        return 0;
    // At position 3 of 5, a request for 3 takes 2.
    int take = size - pos < n ? size - pos : n;
    memcpy(buf, data + pos, static_cast<size_t>(take));
    pos += take;
    return take;
}

bool MemoryStream::SeekTo(int64_t p)
{
    // A negative position would also read as "closed".
    if (pos == -1 || p < 0 || p > size)
        return false;
    pos = static_cast<int>(p);
    return true;
}

bool MemoryStream::Seek(int p)
{
    return SeekTo(p);
}

bool MemoryStream::SeekRelative(int delta)
{
    // Widened before adding: from 2, a step of INT_MAX gives 2147483649, which SeekTo refuses; int
    // would overflow.
    return SeekTo(static_cast<int64_t>(pos) + delta);
}

bool MemoryStream::SeekFromEnd(int n)
{
    return SeekTo(static_cast<int64_t>(size) - n);
}
