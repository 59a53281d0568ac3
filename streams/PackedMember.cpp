/*
 * Stacks the streams that turn one archive member into its decoded bytes, and measures a member
 * through the lower part of the same stack, so that both find and unscramble it alike.
 */
#include "streams/PackedMember.h"

#include <utility>

#include "streams/BufferedStream.h"
#include "streams/DecompressStream.h"
#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "streams/ScrambleStream.h"

namespace {

std::unique_ptr<Stream> ClearMember(std::unique_ptr<Stream> archive, const Str& name)
{
    return std::make_unique<ScrambleStream>(std::make_unique<PackReader>(std::move(archive), name));
}

}  // namespace

std::unique_ptr<Stream> PackedMemberStream(std::unique_ptr<Stream> archive, const Str& name, int bufferSize)
{
    // The buffer sits below the decoder, so the decoder's reads are served from blocks of
    // bufferSize bytes.
    return std::make_unique<DecompressStream>(
        std::make_unique<BufferedStream>(ClearMember(std::move(archive), name), bufferSize));
}

std::unique_ptr<Stream> PackedMemberStream(const Str& archivePath, const Str& name)
{
    return PackedMemberStream(std::make_unique<FileStream>(archivePath, Buffering::None), name);
}

int PackedMemberLength(std::unique_ptr<Stream> archive, const Str& name)
{
    // Four bytes of the member: no buffer to fill, no decoder to set up.
    std::unique_ptr<Stream> clear = ClearMember(std::move(archive), name);
    if (!clear->OpenRead())
        return -1;
    // The length field is at the member's start, so this must be the first read after the open.
    int length = DecompressStream::ReadLength(*clear);
    clear->Close();
    return length;
}

int PackedMemberLength(const Str& archivePath, const Str& name)
{
    return PackedMemberLength(std::make_unique<FileStream>(archivePath, Buffering::None), name);
}
