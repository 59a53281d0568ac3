#include "streams/DecompressStream.h"

#include <limits.h>

namespace {

constexpr int LengthFieldSize = 4;
// Bytes decoded per step while seeking forward.
constexpr int SkipBlock = 8192;

}  // namespace

DecompressStream::DecompressStream(Stream& source) : DecompressStream(source.Clone()) {}

DecompressStream::DecompressStream(Stream* ownedInner) : inner(ownedInner) {}

DecompressStream::~DecompressStream()
{
    Close();
    delete inner;
}

Stream* DecompressStream::Clone() const
{
    return new DecompressStream(inner->Clone());
}

bool DecompressStream::AtEnd()
{
    return decoder == nullptr || (decoder->Produced() >= decoder->Total() && !decoder->Damaged());
}

bool DecompressStream::OpenRead()
{
    if (decoder != nullptr || !inner->OpenRead())
        return false;
    unsigned char raw[LengthFieldSize];
    if (inner->Read(raw, LengthFieldSize) != LengthFieldSize) {
        inner->Close();
        return false;
    }
    uint32_t total = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
    if (total > static_cast<uint32_t>(INT_MAX)) {
        inner->Close();
        return false;
    }
    decoder = new Decoder(*inner, static_cast<int>(total));
    return true;
}

bool DecompressStream::Close()
{
    if (decoder == nullptr)
        return true;
    delete decoder;
    decoder = nullptr;
    inner->Close();
    return true;
}

int DecompressStream::Read(void* buf, int n)
{
    if (decoder == nullptr || n <= 0)
        return 0;
    return decoder->Decode(static_cast<unsigned char*>(buf), n);
}

int DecompressStream::Length()
{
    return decoder != nullptr ? decoder->Total() : -1;
}

int DecompressStream::Tell()
{
    return decoder != nullptr ? decoder->Produced() : -1;
}

bool DecompressStream::Seek(int p)
{
    return decoder != nullptr && SeekTo(p);
}

bool DecompressStream::SeekRelative(int delta)
{
    return decoder != nullptr && SeekTo(static_cast<int64_t>(decoder->Produced()) + delta);
}

bool DecompressStream::SeekFromEnd(int n)
{
    return decoder != nullptr && SeekTo(static_cast<int64_t>(decoder->Total()) - n);
}

bool DecompressStream::SeekTo(int64_t target)
{
    if (target < 0 || target > decoder->Total())
        return false;
    if (target < decoder->Produced() && !Rewind())
        return false;
    unsigned char scratch[SkipBlock];
    while (decoder->Produced() < target) {
        int64_t left = target - decoder->Produced();
        if (decoder->Decode(scratch, left < SkipBlock ? static_cast<int>(left) : SkipBlock) <= 0)
            return false;
    }
    return !decoder->Damaged();
}

// Puts the inner stream back just after the length field. Some streams
// report a seek to exactly their end as a failure although they got there,
// so the position decides.
bool DecompressStream::Rewind()
{
    if (!inner->Seek(LengthFieldSize) && inner->Tell() != LengthFieldSize)
        return false;
    decoder->Restart();
    return true;
}
