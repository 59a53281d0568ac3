#pragma once

#include "streams/MemoryStream.h"

// A read-only stream over a resource embedded in the running program, found
// by its type name and number. A program without that resource gives a
// stream that cannot be opened: Exists and OpenRead false, Length 0.
// Resource bytes live as long as the program, so streams and their clones
// (plain MemoryStreams on the same bytes) may outlive each other freely.
class ResourceStream : public MemoryStream {
public:
    // Only the low 16 bits of id count, as resource numbers have 16 bits.
    ResourceStream(const Str& type, int id);
    ~ResourceStream() override;
};
