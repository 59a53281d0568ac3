// kit-closecost: a read-write view of a directory whose close of a written
// file costs what a real-time scanner costs on Windows, for the install
// benchmark (bench/close-cost.sh):
//
//   kit-closecost SOURCE_DIR MOUNTPOINT [FUSE_OPTION...]
//
// Every request passes through to SOURCE_DIR, but the flush that the kernel
// sends at each close of a file that was created or written through that
// open: it waits 2 to 5 ms first, in the closing thread only (FUSE answers
// close() after flush, and other requests run on other threads meanwhile).
// A close by the Wine server, which holds its own descriptor of every file
// a program opens, costs nothing: the program's thread is the one that
// waits, as it is on Windows. Runs in the foreground until the mount goes
// or the process that started it ends.
#include "tests/faultfs/FuseMain.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

std::string source;
std::atomic<unsigned long> closesWaited{0};

struct OpenFile {
    int fd = -1;
    std::atomic<bool> written{false};
};

OpenFile* FileOf(const fuse_file_info* fi)
{
    return reinterpret_cast<OpenFile*>(fi->fh);
}

std::string SourcePath(const char* path)
{
    return source + path;
}

int Errno(int result)
{
    return result < 0 ? -errno : result;
}

// Whether the thread tid belongs to the Wine server.
bool IsWineServer(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(tid));
    FILE* comm = fopen(path, "r");
    if (comm == nullptr)
        return false;
    char name[32] = {};
    bool server = fgets(name, sizeof name, comm) != nullptr && strncmp(name, "wineserver", 10) == 0;
    fclose(comm);
    return server;
}

// 2 to 5 ms, spread evenly, from a generator of the thread's own.
void WaitAsAScannerDoes()
{
    thread_local unsigned state = static_cast<unsigned>(gettid()) * 2654435761u + 1;
    state = state * 1103515245u + 12345u;
    long micros = 2000 + static_cast<long>((state >> 8) % 3001);
    timespec pause = {0, micros * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    ++closesWaited;
}

void* Init(fuse_conn_info*, fuse_config* config)
{
    // Every change comes through the mount, so the kernel may keep names,
    // attributes and listings: a file system of its own would not pay a
    // request to this process for each of Wine's many looks at a folder.
    config->entry_timeout = 60;
    config->attr_timeout = 60;
    config->negative_timeout = 60;
    config->use_ino = 1;
    return nullptr;
}

int OpenDir(const char*, fuse_file_info* fi)
{
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    return 0;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi)
{
    if (fi != nullptr)
        return Errno(fstat(FileOf(fi)->fd, st));
    return Errno(lstat(SourcePath(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* dir = opendir(SourcePath(path).c_str());
    if (dir == nullptr)
        return -errno;
    while (dirent* entry = readdir(dir)) {
        struct stat st = {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

int OpenWith(const char* path, int flags, mode_t mode, fuse_file_info* fi, bool created)
{
    int fd = open(SourcePath(path).c_str(), flags, mode);
    if (fd < 0)
        return -errno;
    OpenFile* file = new OpenFile;
    file->fd = fd;
    file->written = created || (flags & O_TRUNC) != 0;
    fi->fh = reinterpret_cast<uint64_t>(file);
    return 0;
}

int Open(const char* path, fuse_file_info* fi)
{
    return OpenWith(path, fi->flags, 0, fi, false);
}

int Create(const char* path, mode_t mode, fuse_file_info* fi)
{
    return OpenWith(path, fi->flags | O_CREAT, mode, fi, true);
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    ssize_t got = pread(FileOf(fi)->fd, buf, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    FileOf(fi)->written = true;
    ssize_t put = pwrite(FileOf(fi)->fd, buf, size, offset);
    return put < 0 ? -errno : static_cast<int>(put);
}

int Flush(const char*, fuse_file_info* fi)
{
    if (FileOf(fi)->written && !IsWineServer(fuse_get_context()->pid))
        WaitAsAScannerDoes();
    return 0;
}

int Release(const char*, fuse_file_info* fi)
{
    close(FileOf(fi)->fd);
    delete FileOf(fi);
    return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* fi)
{
    return Errno(dataOnly ? fdatasync(FileOf(fi)->fd) : fsync(FileOf(fi)->fd));
}

int Truncate(const char* path, off_t length, fuse_file_info* fi)
{
    if (fi != nullptr) {
        FileOf(fi)->written = true;
        return Errno(ftruncate(FileOf(fi)->fd, length));
    }
    return Errno(truncate(SourcePath(path).c_str(), length));
}

int Allocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi)
{
    if (mode != 0)
        return -EOPNOTSUPP;
    return -posix_fallocate(FileOf(fi)->fd, offset, length);
}

int StatFs(const char* path, struct statvfs* st)
{
    return Errno(statvfs(SourcePath(path).c_str(), st));
}

int MakeDir(const char* path, mode_t mode)
{
    return Errno(mkdir(SourcePath(path).c_str(), mode));
}

int RemoveFile(const char* path)
{
    return Errno(unlink(SourcePath(path).c_str()));
}

int RemoveDir(const char* path)
{
    return Errno(rmdir(SourcePath(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;
    return Errno(rename(SourcePath(from).c_str(), SourcePath(to).c_str()));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (fi != nullptr)
        return Errno(fchmod(FileOf(fi)->fd, mode));
    return Errno(chmod(SourcePath(path).c_str(), mode));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info*)
{
    return Errno(lchown(SourcePath(path).c_str(), uid, gid));
}

int SetTimes(const char* path, const struct timespec times[2], fuse_file_info* fi)
{
    if (fi != nullptr)
        return Errno(futimens(FileOf(fi)->fd, times));
    return Errno(utimensat(AT_FDCWD, SourcePath(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask)
{
    return Errno(access(SourcePath(path).c_str(), mask));
}

void Destroy(void*)
{
    fprintf(stderr, "kit-closecost: %lu closes of written files waited\n", closesWaited.load());
}

}  // namespace

int main(int argc, char** argv)
{
    if (!fusemain::TakeSource(argc, argv, source))
        return 2;

    fuse_operations ops = {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.truncate = Truncate;
    ops.fallocate = Allocate;
    ops.statfs = StatFs;
    ops.mkdir = MakeDir;
    ops.unlink = RemoveFile;
    ops.rmdir = RemoveDir;
    ops.rename = Rename;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.utimens = SetTimes;
    ops.access = Access;
    ops.destroy = Destroy;

    // Threads enough that a waiting close holds up no other request.
    return fusemain::Run(argc, argv, ops, "max_threads=32,max_idle_threads=8");
}
