#pragma once

#include <memory>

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
//
// The reader owns the archive stream it is constructed on (given closed):
// reading opens it and stays on the member, Close closes it. The writing
// opens read the directory through a clone of it, a second handle that lives
// for the open only, beside the archive stream open for writing.
class PackReader : public Stream {
public:
    PackReader(std::unique_ptr<Stream> archive, const Str& name);
    ~PackReader() override;
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // Reads the directory of archive (a closed stream, which stays closed: it
    // is read through a clone) into entries, in archive order, leaving out
    // entries whose data lie outside the archive; all, when given, gets every
    // entry in archive order, those included (the archive tool reports them
    // as damage).
    // False when the archive cannot be opened, has no valid header, or its
    // directory is cut short.
    static bool ListMembers(Stream& archive, DynArray<PackEntry>& entries, DynArray<PackEntry>* all = nullptr);

    // A closed PackReader for the same member on a clone of the archive.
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
    // Directory entries read at a time while a member is looked for.
    static constexpr int DirectoryRun = 64;

    static bool ReadHeader(Stream& s, PackHeader& header);
    static bool LiesInside(const PackEntry& e, int archiveLength);
    Scan FindMember(Stream& s, const PackHeader& header, bool keepDirectory, PackEntry& found);
    bool NameMatches(const PackEntry& e) const;
    bool StartWriting(uint32_t memberStart, int memberSize);

    std::unique_ptr<Stream> archive;
    // The archive while open, else null.
    Stream* current = nullptr;
    int start = -1;
    int size = -1;
    Str name;
    bool writing = false;
    DynArray<PackEntry> directory;
};
