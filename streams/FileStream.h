#pragma once

#include <stdio.h>

#include "streams/Stream.h"

// How the C library's buffer stands between a FileStream and its file.
enum class Buffering {
    // Reads ahead, and holds writes until the buffer fills or the file is
    // closed.
    Full,
    // Every read and write goes to the system as asked, and no further: a
    // read never touches a byte past the ones it asks for, so bytes beyond
    // them that fail to read (a scratch on a disc) fail no read of others.
    None,
    // Reads as Full; each Write and WriteLine is handed to the system before
    // it returns (out of the process: a killed process leaves it in the
    // file). Sync puts it on the disk.
    WriteThrough,
};

// A stream on a disk file through the C library's buffered files, always in
// binary mode. AtEnd follows the C end-of-file indicator: it turns true only
// after a read has tried to go past the last byte, or after a read error.
// A read error (the device failed) makes Read return -1, after the bytes read
// before it, and every later Read too until the stream is closed. Close
// closes the file in every case, but reports false after an I/O error
// where the C library does (Windows' does, glibc's only for write errors).
class FileStream : public Stream {
public:
    explicit FileStream(const Str& path, Buffering buffering = Buffering::Full);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    Stream* Clone() const override;
    bool Exists() override;
    bool AtEnd() override;
    bool IsOpen() override { return file != nullptr; }
    bool OpenRead() override { return Open("rb"); }
    bool OpenReadWrite() override { return Open("r+b"); }
    bool OpenWrite() override { return Open("wb"); }
    bool Close() override;
    int Read(void* buf, int n) override;
    int Write(const void* buf, int n) override;
    // The text and CR LF in one write, so that write-through never leaves a
    // line without its end in the file.
    int WriteLine(const Str& line) override;
    bool SetLength(int n) override;
    int Length() override;
    int Tell() override;
    bool SeekRelative(int delta) override;
    bool Seek(int pos) override;
    bool SeekFromEnd(int n) override;

    // What was written is on the disk, not only in the system's cache
    // (FlushFileBuffers, fsync): a power cut leaves it. False when the
    // stream is closed or the system fails.
    bool Sync();

    // From now on OpenWrite fails, leaving the file as it is, when the path
    // reaches the same file as other (as IsSameFile judges it), whatever the
    // spelling: the file is opened without emptying it, its identity is
    // compared on the open file, and only then is it emptied, so that no
    // name can change between the look and the write. A file the open
    // creates is none of them and costs no look. Up to two such files.
    void NeverOver(const Str& other);

    const Str& Path() const { return path; }

private:
    bool Open(const char* mode);
    // OpenWrite with the files of NeverOver spared.
    bool OpenWriteSparing();

    FILE* file = nullptr;
    Str path;
    Buffering buffering;
    Str spared[2];
    int sparedCount = 0;
};

// False for an empty path; otherwise whether path opens for binary reading.
bool FileExists(const Str& path);
// The length of the file at path as its folder lists it, without opening
// it (a look-up by name, where an open costs the system a handle made and
// closed); -1 for a path that names no file, a folder, or a file too long
// for the 32-bit count.
int ListedFileLength(const Str& path);
bool RenameFile(const Str& oldPath, const Str& newPath);
// Puts from's bytes on the disk, then gives them the name to in one step,
// replacing a file of that name: at every moment to is the old file or the
// whole new one, never a part (MoveFileEx with MOVEFILE_REPLACE_EXISTING
// and MOVEFILE_WRITE_THROUGH; rename elsewhere). False when from cannot be
// opened or the move fails; from is then left as it was.
bool ReplaceFileWith(const Str& from, const Str& to);
bool RemoveFile(const Str& path);
// Deletes the file at path, one whose read-only, hidden or system attribute
// refuses the deletion too (the attributes are cleared first then). True
// when no file stands at path afterwards: there was none, or it went;
// false when it stays (a program holds it, say).
bool DiscardFile(const Str& path);
// Copies the file at from to to, replacing a file there, and puts the copy
// on the disk. False when either fails; a part of the copy may stand at to
// then.
bool CopyWholeFile(const Str& from, const Str& to);

// Whether the two paths reach one and the same file, whatever their text: a
// different letter case, a short name, a link or a second hard link on the
// way all lead to the one object, which is what is compared (on Windows the
// volume serial number and file identifier of GetFileInformationByHandleEx,
// or GetFileInformationByHandle's file index where that has none; elsewhere
// the device and inode). False when either path reaches
// nothing.
bool IsSameFile(const Str& a, const Str& b);
