#include "streams/FileStream.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system/Handles.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)

// What tells one file from every other: the volume's serial number and the
// file's identifier on it.
struct FileIdentity {
    ULONGLONG volume = 0;
    unsigned char id[16] = {};
};

// The 128-bit identifier first: the 64-bit file index is not unique on
// ReFS; the index where the system has no 128-bit one.
bool IdentityOfHandle(HANDLE file, FileIdentity& identity)
{
    FILE_ID_INFO wide;
    if (GetFileInformationByHandleEx(file, FileIdInfo, &wide, sizeof wide)) {
        identity.volume = wide.VolumeSerialNumber;
        memcpy(identity.id, wide.FileId.Identifier, sizeof identity.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    const DWORD index[2] = {info.nFileIndexLow, info.nFileIndexHigh};
    memcpy(identity.id, index, sizeof index);
    return true;
}

// The identity of the file path reaches, opened for no access at all so
// that a file held open by anyone (the source being read) is looked at too.
bool IdentityOf(const Str& path, FileIdentity& identity)
{
    KernelHandle file(CreateFileA(path.CStr(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file && IdentityOfHandle(file.Get(), identity);
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && memcmp(a.id, b.id, sizeof a.id) == 0;
}

#endif

}  // namespace

FileStream::FileStream(const Str& path, Buffering buffering) : path(path), buffering(buffering) {}

FileStream::~FileStream()
{
    if (file != nullptr)
        fclose(file);
}

Stream* FileStream::Clone() const
{
    return new FileStream(path, buffering);
}

bool FileStream::Exists()
{
    return FileExists(path);
}

bool FileStream::AtEnd()
{
    return file == nullptr || feof(file) != 0 || ferror(file) != 0;
}

void FileStream::NeverOver(const Str& other)
{
    if (sparedCount < 2 && !other.IsEmpty())
        spared[sparedCount++] = other;
}

#if defined(_WIN32)

bool FileStream::OpenWriteSparing()
{
    HANDLE handle = CreateFileA(path.CStr(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    KernelHandle opened(handle);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        FileIdentity own;
        if (!IdentityOfHandle(handle, own))
            return false;
        for (int i = 0; i < sparedCount; ++i) {
            FileIdentity other;
            if (IdentityOf(spared[i], other) && SameIdentity(own, other))
                return false;
        }
        // The handle stands at the start: this empties the file.
        if (!SetEndOfFile(handle))
            return false;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(opened.Release()), _O_BINARY | _O_WRONLY);
    if (fd < 0)
        return false;
    file = _fdopen(fd, "wb");
    if (file == nullptr)
        _close(fd);
    return file != nullptr;
}

#else

bool FileStream::OpenWriteSparing()
{
    int fd = open(path.CStr(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat own;
    bool spare = fstat(fd, &own) != 0;
    for (int i = 0; i < sparedCount && !spare; ++i) {
        struct stat other;
        spare = stat(spared[i].CStr(), &other) == 0 && other.st_dev == own.st_dev && other.st_ino == own.st_ino;
    }
    if (spare || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file != nullptr;
}

#endif

bool FileStream::Open(const char* mode)
{
    // Opening an open stream would lose its handle.
    if (file != nullptr)
        return false;
    bool writing = strcmp(mode, "wb") == 0;
    if (writing && sparedCount > 0) {
        if (!OpenWriteSparing())
            return false;
    } else {
        file = fopen(path.CStr(), mode);
    }
    if (file == nullptr)
        return false;
    if (buffering == Buffering::None)
        setvbuf(file, nullptr, _IONBF, 0);
    return true;
}

bool FileStream::Close()
{
    if (file == nullptr)
        return false;
    bool ok = fclose(file) == 0;
    file = nullptr;
    return ok;
}

int FileStream::Read(void* buf, int n)
{
    if (file == nullptr || n <= 0)
        return 0;
    // The error indicator stays set until the file is closed: a read that
    // failed part way returns the bytes it got, and the next one -1. Without
    // this look at it a failing disc would read as a file that ends early.
    if (ferror(file) != 0)
        return -1;
    size_t got = fread(buf, 1, static_cast<size_t>(n), file);
    if (got == 0 && ferror(file) != 0)
        return -1;
    return static_cast<int>(got);
}

int FileStream::Write(const void* buf, int n)
{
    if (file == nullptr || n <= 0)
        return 0;
    int written = static_cast<int>(fwrite(buf, 1, static_cast<size_t>(n), file));
    if (buffering == Buffering::WriteThrough && fflush(file) != 0)
        return 0;
    return written;
}

int FileStream::WriteLine(const Str& line)
{
    Str whole = line + Str("\r\n");
    int written = Write(whole.CStr(), whole.Length());
    int text = line.Length();
    return written < text ? (written > 0 ? written : 0) : text;
}

bool FileStream::Sync()
{
    if (file == nullptr || fflush(file) != 0)
        return false;
#if defined(_WIN32)
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

bool FileStream::SetLength(int n)
{
    if (file == nullptr || n < 0)
        return false;
    // Buffered bytes must reach the file before its length changes under them.
    if (fflush(file) != 0)
        return false;
#if defined(_WIN32)
    return _chsize(_fileno(file), n) == 0;
#else
    return ftruncate(fileno(file), n) == 0;
#endif
}

int FileStream::Length()
{
    if (file == nullptr)
        return -1;
    long here = ftell(file);
    if (here < 0 || fseek(file, 0, SEEK_END) != 0)
        return -1;
    long end = ftell(file);
    fseek(file, here, SEEK_SET);
    return static_cast<int>(end);
}

int FileStream::Tell()
{
    if (file == nullptr)
        return -1;
    return static_cast<int>(ftell(file));
}

bool FileStream::SeekRelative(int delta)
{
    return file != nullptr && fseek(file, delta, SEEK_CUR) == 0;
}

bool FileStream::Seek(int pos)
{
    return file != nullptr && fseek(file, pos, SEEK_SET) == 0;
}

bool FileStream::SeekFromEnd(int n)
{
    return file != nullptr && fseek(file, -static_cast<long>(n), SEEK_END) == 0;
}

bool FileExists(const Str& path)
{
    if (path.IsEmpty())
        return false;
    FILE* f = fopen(path.CStr(), "rb");
    if (f == nullptr)
        return false;
    fclose(f);
    return true;
}

int ListedFileLength(const Str& path)
{
#if defined(_WIN32)
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.IsEmpty() || !GetFileAttributesExA(path.CStr(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || data.nFileSizeHigh != 0 ||
        data.nFileSizeLow > 0x7FFFFFFFu)
        return -1;
    return static_cast<int>(data.nFileSizeLow);
#else
    struct stat listed;
    if (path.IsEmpty() || stat(path.CStr(), &listed) != 0 || !S_ISREG(listed.st_mode) || listed.st_size > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(listed.st_size);
#endif
}

bool RenameFile(const Str& oldPath, const Str& newPath)
{
    return rename(oldPath.CStr(), newPath.CStr()) == 0;
}

bool ReplaceFileWith(const Str& from, const Str& to)
{
    // The bytes first: a file system that journals only its names (NTFS)
    // could otherwise show the new name over bytes not yet written.
    FileStream bytes(from);
    if (!bytes.OpenReadWrite())
        return false;
    bool synced = bytes.Sync();
    if (!bytes.Close() || !synced)
        return false;
#if defined(_WIN32)
    return MoveFileExA(from.CStr(), to.CStr(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return rename(from.CStr(), to.CStr()) == 0;
#endif
}

bool RemoveFile(const Str& path)
{
#if defined(_WIN32)
    // The system's call itself, as the programs' other deletions make it:
    // the C library's remove calls DeleteFileA under Wine 8 and not under
    // Wine 10, so that a deletion looked for there would go unseen.
    return DeleteFileA(path.CStr()) != 0;
#else
    return remove(path.CStr()) == 0;
#endif
}

bool DiscardFile(const Str& path)
{
#if defined(_WIN32)
    // One failed deletion where there is nothing, as a plain remove costs:
    // a run over an earlier installation asks this for every file.
    if (DeleteFileA(path.CStr()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    DWORD attributes = GetFileAttributesA(path.CStr());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return attributes == INVALID_FILE_ATTRIBUTES;
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        SetFileAttributesA(path.CStr(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.CStr());
    }
    // By its attributes, not by the deletion's result: Wine reports done a
    // deletion that the host's file system refused.
    return GetFileAttributesA(path.CStr()) == INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return unlink(path.CStr()) == 0 || lstat(path.CStr(), &st) != 0;
#endif
}

bool CopyWholeFile(const Str& from, const Str& to)
{
#if defined(_WIN32)
    if (CopyFileA(from.CStr(), to.CStr(), FALSE) == 0)
        return false;
#else
    FileStream source(from);
    FileStream copy(to);
    if (!source.OpenRead() || !copy.OpenWrite())
        return false;
    char buffer[65536];
    int n = 0;
    while ((n = source.Read(buffer, sizeof buffer)) > 0) {
        if (copy.Write(buffer, n) != n) {
            n = -1;
            break;
        }
    }
    if (!copy.Close() || n < 0)
        return false;
#endif
    FileStream copied(to);
    bool synced = copied.OpenReadWrite() && copied.Sync();
    return copied.Close() && synced;
}

#if defined(_WIN32)

bool IsSameFile(const Str& a, const Str& b)
{
    FileIdentity first;
    FileIdentity second;
    return IdentityOf(a, first) && IdentityOf(b, second) && SameIdentity(first, second);
}

#else

bool IsSameFile(const Str& a, const Str& b)
{
    struct stat first;
    struct stat second;
    if (stat(a.CStr(), &first) != 0 || stat(b.CStr(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

#endif
