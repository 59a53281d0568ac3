/*
 * Gives the decoded bytes of a compressed member as a seekable, read-only stream. Opening reads
 * the length field from the inner stream and builds a decoder on it; that decoder's presence marks
 * the stream as open, so reads, seeks and position queries test it first. The three seeks turn
 * into one absolute target, reached by decoding forward, after a restart if it lies behind.
 */
#include "streams/DecompressStream.h"

#include <utility>

#include "streams/MemberFormat.h"

namespace {

// Bytes decoded per step while seeking forward.
constexpr int SkipBlock = 8192;

}  // namespace

DecompressStream::DecompressStream(std::unique_ptr<Stream> source) : inner(std::move(source)) {}

DecompressStream::~DecompressStream()
{
    Close();
}

Stream* DecompressStream::Clone() const
{
    return new DecompressStream(std::unique_ptr<Stream>(inner->Clone()));
}

int DecompressStream::ReadLength(Stream& source)
{
    unsigned char field[MemberLengthFieldSize];
    if (source.Read(field, MemberLengthFieldSize) != MemberLengthFieldSize)
        return -1;
    return DecodeMemberLength(field);
}

bool DecompressStream::AtEnd()
{
    return decoder == nullptr || (decoder->Produced() >= decoder->Total() && !decoder->Damaged());
}

bool DecompressStream::OpenRead()
{
    if (decoder != nullptr || !inner->OpenRead())
        return false;
    int total = ReadLength(*inner);
    if (total < 0) {
        inner->Close();
        return false;
    }
    decoder = std::make_unique<Decoder>(*inner, total);
    return true;
}

bool DecompressStream::Close()
{
    if (decoder == nullptr)
        return true;
    // The decoder refers to the inner stream, so it goes first.
    decoder.reset();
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
    // Summed in 64 bits, so a large delta cannot overflow before the range check.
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
    // Reaching the length also checks for left-over input, so a seek to the very end can fail here
    // with every byte decoded.
    return !decoder->Damaged();
}

// Puts the inner stream back just after the length field.
bool DecompressStream::Rewind()
{
    if (!inner->Seek(MemberLengthFieldSize))
        return false;
    // Only once the source is back in place, since the decoder reads on from wherever it stands.
    decoder->Restart();
    return true;
}
