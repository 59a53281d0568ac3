// kit-faultfs: a read-only view of a directory that reads like a damaged or
// stalled CD when a test says so: reads of a chosen file from a chosen
// offset fail with EIO, or wait until the test lets them go. Steered through
// its control file (FaultFsControl.h).
//
//   kit-faultfs SOURCE_DIR MOUNTPOINT [FUSE_OPTION...]
//
// Runs in the foreground until the mount goes (fusermount3 -u MOUNTPOINT),
// it gets SIGINT, SIGTERM or SIGHUP, or the process that started it ends:
// a test killed in the middle leaves no mount behind.
#include "tests/faultfs/FuseMain.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/faultfs/FaultFsControl.h"

namespace {

enum class RuleKind { Fail, Hold };

struct Rule {
    RuleKind kind;
    off_t offset;
    off_t length;
    std::string path;  // relative to the root, "/" between components
};

// What every request shares: the rules, the reads they hold, the counts.
// Plain pthread objects: libfuse cancels its worker threads when the mount
// ends, and a cancelled wait must unwind through nothing that is noexcept.
struct Faults {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    std::vector<Rule> rules;
    // Moves on at every step, release and clear: a held read goes on once
    // the generation it began waiting in has passed.
    unsigned long generation = 0;
    int held = 0;
    unsigned long holds = 0;
    unsigned long fails = 0;
};

std::string source;
Faults faults;

struct OpenFile {
    int fd = -1;
    bool control = false;
    std::string path;  // as the rules name it
};

OpenFile* FileOf(const fuse_file_info* fi)
{
    return reinterpret_cast<OpenFile*>(fi->fh);
}

// Every file open now. The kernel sends a file's release after its last
// close but does not wait for it, so a close just before the unmount can
// leave the release unsent: what is still here when the mount ends is
// closed and freed then.
struct OpenFiles {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::set<OpenFile*> files;
};

OpenFiles openFiles;

void Forget(OpenFile* file)
{
    if (file->fd >= 0)
        close(file->fd);
    delete file;
}

// A path as a rule compares it: no leading separator, "/" between parts.
std::string RulePath(const std::string& path)
{
    std::string p = path;
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    size_t start = p.find_first_not_of('/');
    return start == std::string::npos ? std::string() : p.substr(start);
}

bool IsControl(const char* path)
{
    return path[0] == '/' && strcmp(path + 1, faultfs::ControlName) == 0;
}

std::string SourcePath(const char* path)
{
    return source + path;
}

void Unlock(void* mutex)
{
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

std::string Status()
{
    char text[128];
    pthread_mutex_lock(&faults.lock);
    snprintf(text, sizeof text, faultfs::StatusFormat, faults.held, faults.holds, faults.fails);
    pthread_mutex_unlock(&faults.lock);
    return text;
}

// The rule of that kind for path whose bytes a read of size bytes at offset
// meets, the one that starts first; null when there is none. Called with
// the lock held.
const Rule* Met(RuleKind kind, const std::string& path, off_t offset, size_t size)
{
    const Rule* found = nullptr;
    for (const Rule& r : faults.rules) {
        if (r.kind != kind || strcasecmp(r.path.c_str(), path.c_str()) != 0)
            continue;
        if (offset + static_cast<off_t>(size) <= r.offset || offset >= r.offset + r.length)
            continue;
        if (found == nullptr || r.offset < found->offset)
            found = &r;
    }
    return found;
}

// Lets the waiting reads go on. Called with the lock held.
void WakeHeld()
{
    ++faults.generation;
    pthread_cond_broadcast(&faults.changed);
}

// A decimal count at text, up to limit; false when there is none or it is
// larger. end is set to the first character after it.
bool ParseCount(const char* text, unsigned long long limit, unsigned long long& count, const char*& end)
{
    if (*text < '0' || *text > '9')
        return false;
    char* stop = nullptr;
    errno = 0;
    count = strtoull(text, &stop, 10);
    end = stop;
    return errno == 0 && count <= limit;
}

// "OFFSET LENGTH PATH"
bool ParseRule(const std::string& args, RuleKind kind, Rule& rule)
{
    const unsigned long long most = static_cast<unsigned long long>(LLONG_MAX);
    unsigned long long offset = 0;
    unsigned long long length = 0;
    const char* at = args.c_str();
    if (!ParseCount(at, most, offset, at) || *at++ != ' ')
        return false;
    if (!ParseCount(at, most - offset, length, at) || length == 0 || *at++ != ' ')
        return false;
    rule.kind = kind;
    rule.offset = static_cast<off_t>(offset);
    rule.length = static_cast<off_t>(length);
    rule.path = RulePath(at);
    return !rule.path.empty();
}

bool Apply(std::string command)
{
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r' || command.back() == ' '))
        command.pop_back();
    size_t blank = command.find(' ');
    std::string verb = command.substr(0, blank);
    std::string args = blank == std::string::npos ? std::string() : command.substr(blank + 1);
    Rule rule;
    if (verb == "fail" || verb == "hold") {
        if (!ParseRule(args, verb == "fail" ? RuleKind::Fail : RuleKind::Hold, rule))
            return false;
    } else if ((verb != "step" && verb != "release" && verb != "clear") || !args.empty()) {
        return false;
    }
    pthread_mutex_lock(&faults.lock);
    if (verb == "fail" || verb == "hold") {
        faults.rules.push_back(rule);
    } else {
        std::vector<Rule> kept;
        for (const Rule& r : faults.rules) {
            if (verb == "step" || (verb == "release" && r.kind != RuleKind::Hold))
                kept.push_back(r);
        }
        faults.rules.swap(kept);
        WakeHeld();
    }
    pthread_mutex_unlock(&faults.lock);
    return true;
}

// How many bytes of a read at offset the file may give: size, fewer when
// it runs into damaged bytes, -1 when it starts in them. A read that meets
// held bytes waits here first.
long long Allowed(const std::string& path, off_t offset, size_t size)
{
    long long allowed = static_cast<long long>(size);
    pthread_mutex_lock(&faults.lock);
    pthread_cleanup_push(Unlock, &faults.lock);
    if (Met(RuleKind::Hold, path, offset, size) != nullptr) {
        unsigned long generation = faults.generation;
        ++faults.held;
        ++faults.holds;
        while (faults.generation == generation)
            pthread_cond_wait(&faults.changed, &faults.lock);
        --faults.held;
    }
    if (const Rule* damage = Met(RuleKind::Fail, path, offset, size)) {
        if (offset >= damage->offset) {
            ++faults.fails;
            allowed = -1;
        } else {
            allowed = damage->offset - offset;
        }
    }
    pthread_cleanup_pop(1);
    return allowed;
}

void* Init(fuse_conn_info*, fuse_config* cfg)
{
    // Every look at a name or its attributes comes here, so that a test
    // changing the source between scenarios is seen at once.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*)
{
    if (IsControl(path)) {
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        st->st_uid = getuid();
        st->st_gid = getgid();
        st->st_size = static_cast<off_t>(Status().size());
        return 0;
    }
    if (stat(SourcePath(path).c_str(), st) != 0)
        return -errno;
    // A CD's files are read-only.
    st->st_mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* dir = opendir(SourcePath(path).c_str());
    if (dir == nullptr)
        return -errno;
    while (dirent* entry = readdir(dir))
        fill(buf, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    closedir(dir);
    if (strcmp(path, "/") == 0)
        fill(buf, faultfs::ControlName, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* fi)
{
    // No page cache and no read-ahead: every read the program makes comes
    // here as it was made, so a rule stops exactly the read it names.
    fi->direct_io = 1;
    auto* file = new OpenFile;
    if (IsControl(path)) {
        file->control = true;
    } else {
        if ((fi->flags & O_ACCMODE) != O_RDONLY) {
            delete file;
            return -EROFS;
        }
        file->fd = open(SourcePath(path).c_str(), O_RDONLY);
        if (file->fd < 0) {
            int error = errno;
            delete file;
            return -error;
        }
        file->path = RulePath(path);
    }
    pthread_mutex_lock(&openFiles.lock);
    openFiles.files.insert(file);
    pthread_mutex_unlock(&openFiles.lock);
    fi->fh = reinterpret_cast<uint64_t>(file);
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    OpenFile* file = FileOf(fi);
    if (file->control) {
        std::string status = Status();
        if (offset >= static_cast<off_t>(status.size()))
            return 0;
        size_t n = std::min(size, status.size() - static_cast<size_t>(offset));
        memcpy(buf, status.data() + offset, n);
        return static_cast<int>(n);
    }
    long long allowed = Allowed(file->path, offset, size);
    if (allowed < 0)
        return -EIO;
    size_t done = 0;
    while (done < static_cast<size_t>(allowed)) {
        ssize_t n = pread(file->fd, buf + done, static_cast<size_t>(allowed) - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? static_cast<int>(done) : -errno;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

int Write(const char*, const char* buf, size_t size, off_t, fuse_file_info* fi)
{
    if (!FileOf(fi)->control)
        return -EROFS;
    return Apply(std::string(buf, size)) ? static_cast<int>(size) : -EINVAL;
}

int Truncate(const char* path, off_t, fuse_file_info*)
{
    // Opening the control file for writing may truncate it; nothing else.
    return IsControl(path) ? 0 : -EROFS;
}

int Release(const char*, fuse_file_info* fi)
{
    OpenFile* file = FileOf(fi);
    pthread_mutex_lock(&openFiles.lock);
    openFiles.files.erase(file);
    pthread_mutex_unlock(&openFiles.lock);
    Forget(file);
    return 0;
}

// The mount has ended and every worker with it.
void Destroy(void*)
{
    for (OpenFile* file : openFiles.files)
        Forget(file);
    openFiles.files.clear();
}

int StatFs(const char*, struct statvfs* st)
{
    return statvfs(source.c_str(), st) == 0 ? 0 : -errno;
}

int Create(const char*, mode_t, fuse_file_info*)
{
    return -EROFS;
}

int MakeDir(const char*, mode_t)
{
    return -EROFS;
}

int Remove(const char*)
{
    return -EROFS;
}

int Rename(const char*, const char*, unsigned int)
{
    return -EROFS;
}

int ChangeMode(const char*, mode_t, fuse_file_info*)
{
    return -EROFS;
}

int ChangeOwner(const char*, uid_t, gid_t, fuse_file_info*)
{
    return -EROFS;
}

int SetTimes(const char*, const struct timespec*, fuse_file_info*)
{
    return -EROFS;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!fusemain::TakeSource(argc, argv, source))
        return 2;

    fuse_operations ops = {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.truncate = Truncate;
    ops.release = Release;
    ops.destroy = Destroy;
    ops.statfs = StatFs;
    ops.create = Create;
    ops.mkdir = MakeDir;
    ops.unlink = Remove;
    ops.rmdir = Remove;
    ops.rename = Rename;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.utimens = SetTimes;

    // Always in the foreground: whoever starts it holds its process id and
    // sees it end with the mount. A held read keeps its worker thread, so
    // the others need threads of their own; libfuse 3.14 complains about
    // its own defaults for the numbers.
    return fusemain::Run(argc, argv, ops, "max_threads=16,max_idle_threads=4");
}
