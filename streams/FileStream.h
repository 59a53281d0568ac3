#pragma once

#include <stdio.h>

#include "streams/Stream.h"

// A stream on a disk file through the C library's buffered files, always in
// binary mode. AtEnd follows the C end-of-file indicator: it turns true only
// after a read has tried to go past the last byte, or after a read error.
// A read error (the device failed) makes Read return -1, after the bytes read
// before it, and every later Read too until the stream is closed. Close
// closes the file in every case, but reports false after an I/O error
// where the C library does (Windows' does, glibc's only for write errors).
class FileStream : public Stream {
public:
    explicit FileStream(const Str& path);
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
    bool SetLength(int n) override;
    int Length() override;
    int Tell() override;
    bool SeekRelative(int delta) override;
    bool Seek(int pos) override;
    bool SeekFromEnd(int n) override;

    const Str& Path() const { return path; }

private:
    bool Open(const char* mode);

    FILE* file = nullptr;
    Str path;
};

// False for an empty path; otherwise whether path opens for binary reading.
bool FileExists(const Str& path);
bool RenameFile(const Str& oldPath, const Str& newPath);
bool RemoveFile(const Str& path);

// Whether the two paths reach one and the same file, whatever their text: a
// different letter case, a short name, a link or a second hard link on the
// way all lead to the one object, which is what is compared (on Windows the
// volume serial number and file identifier of GetFileInformationByHandleEx,
// or GetFileInformationByHandle's file index where that has none; elsewhere
// the device and inode). False when either path reaches
// nothing.
bool IsSameFile(const Str& a, const Str& b);
