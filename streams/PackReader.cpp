#include "streams/PackReader.h"

#include <limits.h>
#include <string.h>

#include <utility>

namespace {

// Owns the temporary clone that an open scans the directory with; it never
// outlives the open operation.
class ScanStream {
public:
    explicit ScanStream(Stream& archive) : s(archive.Clone()) {}
    ~ScanStream()
    {
        if (s->IsOpen())
            s->Close();
    }
    ScanStream(const ScanStream&) = delete;
    ScanStream& operator=(const ScanStream&) = delete;
    Stream* operator->() { return s.get(); }
    Stream& operator*() { return *s; }

private:
    std::unique_ptr<Stream> s;
};

}  // namespace

PackReader::PackReader(std::unique_ptr<Stream> archive, const Str& name) : archive(std::move(archive)), name(name) {}

PackReader::~PackReader()
{
    if (current != nullptr)
        Close();
}

Stream* PackReader::Clone() const
{
    return new PackReader(std::unique_ptr<Stream>(archive->Clone()), name);
}

bool PackReader::ReadHeader(Stream& s, PackHeader& header)
{
    unsigned char raw[PackHeaderSize];
    if (s.Read(raw, PackHeaderSize) != PackHeaderSize)
        return false;
    if (HasPackMagic(raw)) {
        header = DecodePackHeader(raw);
        return true;
    }
    if (raw[0] != 'M' || raw[1] != 'Z')
        return false;
    // An executable: the header, if any, is the trailer.
    if (!s.SeekFromEnd(PackHeaderSize) || s.Read(raw, PackHeaderSize) != PackHeaderSize)
        return false;
    if (HasPackMagic(raw)) {
        header = DecodePackHeader(raw);
        return true;
    }
    int length = s.Length();
    if (length < 0)
        return false;
    header.count = 0;
    header.dirOffset = static_cast<uint32_t>(length);
    return true;
}

bool PackReader::LiesInside(const PackEntry& e, int archiveLength)
{
    uint64_t end = static_cast<uint64_t>(e.offset) + e.size;
    return archiveLength >= 0 && end <= static_cast<uint64_t>(archiveLength);
}

bool PackReader::ListMembers(Stream& archive, DynArray<PackEntry>& entries, DynArray<PackEntry>* all)
{
    entries.RemoveAll();
    if (all != nullptr)
        all->RemoveAll();
    ScanStream scan(archive);
    PackHeader header;
    if (!scan->OpenRead() || !ReadHeader(*scan, header))
        return false;
    if (header.dirOffset > static_cast<uint32_t>(INT_MAX) || !scan->Seek(static_cast<int>(header.dirOffset)))
        return false;
    int length = scan->Length();
    unsigned char raw[PackEntrySize];
    for (int i = 0; i < header.count; ++i) {
        if (scan->Read(raw, PackEntrySize) != PackEntrySize)
            return false;
        PackEntry e = DecodePackEntry(raw);
        if (LiesInside(e, length))
            entries.Append(e);
        if (all != nullptr)
            all->Append(e);
    }
    return true;
}

bool PackReader::NameMatches(const PackEntry& e) const
{
    return strncmp(e.name, name.CStr(), PackNameSize) == 0;
}

PackReader::Scan PackReader::FindMember(Stream& s, const PackHeader& header, bool keepDirectory, PackEntry& found)
{
    if (keepDirectory)
        directory.RemoveAll();
    if (header.dirOffset > static_cast<uint32_t>(INT_MAX) || !s.Seek(static_cast<int>(header.dirOffset)))
        return Scan::Absent;
    int length = s.Length();
    // The directory in runs of entries, never more than it holds: an
    // archive read without the C library's read-ahead (PackedMember.h) then
    // takes a few reads a directory, not one an entry, and none of them
    // reaches past the directory.
    unsigned char raw[DirectoryRun * PackEntrySize];
    int i = 0;
    while (i < header.count) {
        int run = header.count - i < DirectoryRun ? header.count - i : DirectoryRun;
        int got = s.Read(raw, run * PackEntrySize);
        int entries = got > 0 ? got / PackEntrySize : 0;
        for (int k = 0; k < entries; ++k, ++i) {
            PackEntry e = DecodePackEntry(raw + k * PackEntrySize);
            if (keepDirectory)
                directory.Append(e);
            // Data that would lie outside the archive: the entry counts as
            // absent.
            if (!NameMatches(e) || !LiesInside(e, length))
                continue;
            found = e;
            if (!keepDirectory || i + 1 >= header.count)
                return Scan::Found;
            // A rewrite needs to know whether another entry follows.
            if (k + 1 < entries || s.Read(raw, PackEntrySize) == PackEntrySize)
                return Scan::FoundNotLast;
            return Scan::Found;
        }
        if (entries < run)
            return Scan::Absent;  // a short directory ends the search
    }
    return Scan::Absent;
}

bool PackReader::OpenRead()
{
    if (current != nullptr)
        return false;
    // The directory is read through the archive stream that then stays open
    // on the member: an install opens the archive once a member, not twice.
    if (!archive->OpenRead())
        return false;
    PackHeader header;
    PackEntry entry;
    if (!ReadHeader(*archive, header) || FindMember(*archive, header, false, entry) != Scan::Found ||
        !archive->Seek(static_cast<int>(entry.offset))) {
        archive->Close();
        return false;
    }
    start = static_cast<int>(entry.offset);
    size = static_cast<int>(entry.size);
    current = archive.get();
    return true;
}

bool PackReader::StartWriting(uint32_t memberStart, int memberSize)
{
    if (memberStart > static_cast<uint32_t>(INT_MAX) || !archive->OpenReadWrite())
        return false;
    start = static_cast<int>(memberStart);
    size = memberSize;
    if (!archive->Seek(start)) {
        archive->Close();
        return false;
    }
    current = archive.get();
    writing = true;
    return true;
}

bool PackReader::OpenReadWrite()
{
    if (current != nullptr)
        return false;
    ScanStream scan(*archive);
    PackHeader header;
    PackEntry entry;
    return scan->OpenRead() && ReadHeader(*scan, header) && FindMember(*scan, header, true, entry) == Scan::Found &&
           StartWriting(entry.offset, static_cast<int>(entry.size));
}

bool PackReader::OpenWrite()
{
    if (current != nullptr)
        return false;
    if (!archive->Exists()) {
        if (!archive->OpenWrite())
            return false;
        unsigned char raw[PackHeaderSize];
        EncodePackHeader(PackHeader(), raw);
        bool written = archive->Write(raw, PackHeaderSize) == PackHeaderSize;
        if (!archive->Close() || !written)
            return false;
    }
    ScanStream scan(*archive);
    if (!scan->OpenRead())
        return false;
    PackHeader header;
    if (!ReadHeader(*scan, header))
        return false;
    PackEntry entry;
    Scan found = FindMember(*scan, header, true, entry);
    if (found == Scan::FoundNotLast)
        return false;
    if (found == Scan::Found)
        return StartWriting(entry.offset, 0);
    // The directory must have been read whole, and there must be room for
    // one more entry: otherwise rewriting it would lose members.
    if (directory.Count() != header.count || header.count >= PackMaxEntries)
        return false;
    PackEntry added;
    // NUL-padded; a name of 16 bytes keeps no terminator.
    for (int i = 0; i < PackNameSize && name.CharAt(i) != 0; ++i)
        added.name[i] = name.CharAt(i);
    added.offset = header.dirOffset;
    directory.Append(added);
    // The new member's data overwrites the old directory, which is written
    // again on Close.
    return StartWriting(header.dirOffset, 0);
}

bool PackReader::Close()
{
    if (current == nullptr)
        return false;
    bool ok = true;
    if (writing) {
        writing = false;
        uint32_t dirOffset = static_cast<uint32_t>(start) + static_cast<uint32_t>(size);
        ok = current->Seek(start + size);
        int count = directory.Count();
        directory[count - 1].size = static_cast<uint32_t>(size);
        unsigned char raw[PackEntrySize];
        for (int i = 0; ok && i < count; ++i) {
            EncodePackEntry(directory[i], raw);
            ok = current->Write(raw, PackEntrySize) == PackEntrySize;
        }
        PackHeader header;
        header.count = static_cast<uint16_t>(count);
        header.dirOffset = dirOffset;
        unsigned char head[PackHeaderSize];
        EncodePackHeader(header, head);
        unsigned char old[PackHeaderSize];
        ok = ok && current->Seek(0) && current->Read(old, PackHeaderSize) == PackHeaderSize;
        if (ok && HasPackMagic(old)) {
            ok = current->Seek(0) && current->Write(head, PackHeaderSize) == PackHeaderSize;
        } else if (ok && old[0] == 'M' && old[1] == 'Z') {
            ok = current->Seek(static_cast<int>(dirOffset) + PackEntrySize * count) && current->TruncateHere() &&
                 current->Write(head, PackHeaderSize) == PackHeaderSize;
        } else {
            ok = false;
        }
    }
    bool closed = current->Close();
    current = nullptr;
    return ok && closed;
}

int PackReader::Read(void* buf, int n)
{
    if (current == nullptr || n <= 0)
        return 0;
    // The seeks do not check the member's bounds: past its end, and before
    // its start (where other members or the header lie), nothing is read.
    int left = start + size - current->Tell();
    if (left <= 0 || left > size)
        return 0;
    return current->Read(buf, n < left ? n : left);
}

int PackReader::Write(const void* buf, int n)
{
    if (current == nullptr || n <= 0)
        return 0;
    int written = current->Write(buf, n);
    int inMember = current->Tell() - start;
    if (inMember > size)
        size = inMember;
    return written;
}

bool PackReader::SetLength(int n)
{
    if (current == nullptr || n < 0)
        return false;
    size = n;
    return true;
}

bool PackReader::AtEnd()
{
    return current == nullptr || current->Tell() >= start + size;
}

int PackReader::Tell()
{
    if (current == nullptr)
        return -1;
    return current->Tell() - start;
}

bool PackReader::Seek(int p)
{
    return current != nullptr && current->Seek(start + p);
}

bool PackReader::SeekRelative(int delta)
{
    return current != nullptr && current->SeekRelative(delta);
}

bool PackReader::SeekFromEnd(int n)
{
    return current != nullptr && current->Seek(start + size - n);
}
