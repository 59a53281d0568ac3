#pragma once

#include <memory>

#include "core/Str.h"
#include "streams/Stream.h"

// Bytes that the chain's buffer reads from the archive at a time.
constexpr int PackedMemberBufferSize = 65536;

// The decoded bytes of the member named name of a package archive: the chain
// archive → PackReader → ScrambleStream → BufferedStream of bufferSize bytes
// → DecompressStream, which owns each stream below it down to the archive.
// archive is given closed and the chain comes back closed: OpenRead opens it
// all and reads the decoded length (false when the member is absent, or its
// data are too short to hold a length), Close closes it all, and each
// OpenRead reads the member afresh from the archive, so that a copy that met
// a read error can try again. Read returns -1 for damaged data or an archive
// that fails to read.
std::unique_ptr<Stream> PackedMemberStream(std::unique_ptr<Stream> archive, const Str& name,
                                           int bufferSize = PackedMemberBufferSize);
// The same on the archive file at archivePath, read without the C library's
// read-ahead (Buffering::None): every read of the archive stays inside the
// header, the directory or the member, so damaged bytes of one member fail
// the reads of that member only, and the copy names the right file.
std::unique_ptr<Stream> PackedMemberStream(const Str& archivePath, const Str& name);

// The member's decoded length, read from the length field at the start of
// its data without decoding them: -1 when the member does not open (the
// cases of OpenRead above). archive is given closed and is closed again.
int PackedMemberLength(std::unique_ptr<Stream> archive, const Str& name);
int PackedMemberLength(const Str& archivePath, const Str& name);
