/*
 * Serves small reads from a block in memory while keeping the reader's position apart from the
 * inner stream's. pos is the reader's position, or -1 while closed; index is the next unread byte
 * of the block, or -1 when the block must not be used; valid is how many bytes it holds. Read
 * moves pos and index together and calls Fill when the block runs out. Direct reads, writes and
 * successful seeks drop the block.
 */
#include "streams/BufferedStream.h"

#include <string.h>

#include <utility>

// A size below 1 becomes 1; every read is then at least a block long and goes straight through.
BufferedStream::BufferedStream(std::unique_ptr<Stream> source, int bufferSize)
    : inner(std::move(source)), bufferSize(bufferSize > 0 ? bufferSize : 1)
{
}

BufferedStream::~BufferedStream()
{
    if (pos != -1)
        inner->Close();
}

Stream* BufferedStream::Clone() const
{
    return new BufferedStream(std::unique_ptr<Stream>(inner->Clone()), bufferSize);
}

bool BufferedStream::AtEnd()
{
    return pos == -1 || pos >= inner->Length();
}

// A failed open leaves pos at -1, so the stream still counts as closed.
bool BufferedStream::Opened(bool ok)
{
    if (ok) {
        pos = 0;
        index = -1;
    }
    return ok;
}

bool BufferedStream::OpenRead()
{
    return pos == -1 && Opened(inner->OpenRead());
}

bool BufferedStream::OpenReadWrite()
{
    return pos == -1 && Opened(inner->OpenReadWrite());
}

bool BufferedStream::OpenWrite()
{
    return pos == -1 && Opened(inner->OpenWrite());
}

bool BufferedStream::Close()
{
    if (!inner->Close())
        return false;
    pos = -1;
    index = -1;
    return true;
}

int BufferedStream::Fill()
{
    // Allocated on the first refill, so a stream read only in large pieces never needs it.
    if (buffer == nullptr)
        buffer.reset(new unsigned char[bufferSize]);
    int got = inner->Read(buffer.get(), bufferSize);
    // A failing inner stream leaves nothing usable in the buffer.
    valid = got > 0 ? got : 0;
    index = 0;
    // The raw count is returned so that Read can tell the end (0) from a failure (negative).
    return got;
}

int BufferedStream::Read(void* buf, int n)
{
    if (pos == -1 || n <= 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buf);
    if (index == -1 || index >= valid) {
        if (n >= bufferSize) {
            index = -1;
            int got = inner->Read(out, n);
            if (got > 0)
                pos += got;
            return got;
        }
        int got = Fill();
        if (got <= 0)
            return got;
    }
    int avail = valid - index;
    if (n <= avail) {
        memcpy(out, buffer.get() + index, static_cast<size_t>(n));
        index += n;
        pos += n;
        return n;
    }
    // The request outruns the block. With 6 bytes left and n = 12, 6 are copied here, a refill
    // supplies the other 6, and index ends at 6.
    memcpy(out, buffer.get() + index, static_cast<size_t>(avail));
    pos += avail;
    int rest = n - avail;
    if (rest >= bufferSize) {
        index = -1;
        int got = inner->Read(out + avail, rest);
        if (got < 0)
            return avail > 0 ? avail : -1;
        pos += got;
        return avail + got;
    }
    if (Fill() < 0) {
        valid = 0;
        return avail > 0 ? avail : -1;
    }
    int take = valid < rest ? valid : rest;
    memcpy(out + avail, buffer.get(), static_cast<size_t>(take));
    index = take;
    pos += take;
    return avail + take;
}

int BufferedStream::Write(const void* buf, int n)
{
    if (pos == -1 || n <= 0)
        return 0;
    int written = inner->Write(buf, n);
    index = -1;
    if (written > 0)
        pos += written;
    return written;
}

bool BufferedStream::Seek(int p)
{
    if (pos == -1 || !inner->Seek(p))
        return false;
    // Reached only when the inner seek succeeded; a refused one leaves the position and the block
    // as they were.
    pos = p;
    index = -1;
    return true;
}

bool BufferedStream::SeekRelative(int delta)
{
    // Absolute, from the reader's position: the inner stream has read ahead.
    return Seek(pos + delta);
}

bool BufferedStream::SeekFromEnd(int n)
{
    if (pos == -1 || !inner->SeekFromEnd(n))
        return false;
    // n counts back from the end: length 40 and n = 4 give position 36.
    pos = inner->Length() - n;
    index = -1;
    return true;
}
