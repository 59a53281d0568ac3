#pragma once

#include "core/DynArray.h"
#include "streams/PackFormat.h"
#include "streams/Stream.h"

// A stream on one named member of a package archive (streams/PackFormat.h).
// Opened for reading, it reads exactly that member's bytes, with positions
// relative to the member's start. The writing opens append a member, or
// rewrite the last one, and Close then rewrites the directory and header;
// this is how archives are built.
//
// Member names are compared byte for byte, case-sensitively, over at most 16
// bytes. A directory entry whose data would lie outside the archive counts as
// absent. All failures are reported as false from the opens.
class PackReader : public Stream {
public:
    PackReader(Stream& archive, const Str& name);
    ~PackReader() override;
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // Reads the directory of archive (a closed stream) into entries, in
    // archive order, leaving out entries whose data lie outside the archive;
    // all, when given, gets every entry in archive order, those included
    // (the archive tool reports them as damage).
    // False when the archive cannot be opened, has no valid header, or its
    // directory is cut short.
    static bool ListMembers(Stream& archive, DynArray<PackEntry>& entries, DynArray<PackEntry>* all = nullptr);

    Stream* Clone() const override;
    bool AtEnd() override;
    bool IsOpen() override { return current != nullptr; }
    bool OpenRead() override;
    // Reopens the last member for rewriting in place.
    bool OpenReadWrite() override;
    // Creates the member at the end of the archive (creating the archive if
    // needed), or replaces the last member; any other existing member fails.
    bool OpenWrite() override;
    // Completes a write: directory and header (or trailer) are rewritten.
    bool Close() override;
    // Reads at most the bytes left in the member.
    int Read(void* buf, int n) override;
    int Write(const void* buf, int n) override;
    bool SetLength(int n) override;
    int Length() override { return size; }
    int Tell() override;
    bool SeekRelative(int delta) override;
    bool Seek(int p) override;
    bool SeekFromEnd(int n) override;

private:
    enum class Scan { Absent, Found, FoundNotLast, Failed };

    PackReader(Stream* ownedArchive, const Str& name);
    static bool ReadHeader(Stream& s, PackHeader& header);
    static bool LiesInside(const PackEntry& e, int archiveLength);
    Scan FindMember(Stream& s, const PackHeader& header, bool keepDirectory, PackEntry& found);
    bool NameMatches(const PackEntry& e) const;
    bool StartWriting(uint32_t memberStart, int memberSize);

    Stream* archive;
    Stream* current = nullptr;
    int start = -1;
    int size = -1;
    Str name;
    bool writing = false;
    DynArray<PackEntry> directory;
};
