/*
 * Default versions of the shared operations, built on virtual calls such as Read, Write, Seek,
 * Tell and Length, so a stream kind that defines those gets the rest and may still override it.
 */
#include "streams/Stream.h"

bool Stream::Exists()
{
    // Probing a clone leaves this stream's own state and position alone, even while it is open.
    Stream* probe = Clone();
    bool opened = probe->OpenRead();
    if (opened)
        probe->Close();
    delete probe;
    return opened;
}

bool Stream::AtEnd()
{
    return Tell() >= Length();
}

int Stream::ReadLine(Str& line)
{
    // One byte per Read: the streams underneath are memory blocks or
    // buffered files, so no buffering is added here.
    char work[MaxLineLength + 1];
    int stored = 0;
    while (stored < MaxLineLength) {
        char c;
        if (Read(&c, 1) != 1)
            break;
        if (c == '\n') {
            if (stored > 0 && work[stored - 1] == '\r')
                --stored;
            break;
        }
        work[stored++] = c;
    }
    work[stored] = 0;
    line = Str(work);
    return stored;
}

int Stream::WriteLine(const Str& line)
{
    int written = 0;
    for (const char* p = line.CStr(); *p != 0; ++p) {
        if (Write(p, 1) != 1)
            break;
        ++written;
    }
    static const char crlf[2] = {'\r', '\n'};
    Write(&crlf[0], 1);
    Write(&crlf[1], 1);
    return written;
}

bool Stream::TruncateHere()
{
    return SetLength(Tell());
}

bool Stream::SeekRelative(int delta)
{
    return Seek(Tell() + delta);
}

bool Stream::SeekFromEnd(int n)
{
    // n counts back from the end: with 10 bytes, 4 gives position 6 and 0 gives the end itself.
    return Seek(Length() - n);
}
