#pragma once

// What the kit's FUSE file systems (kit-faultfs, the bench's kit-closecost)
// share around fuse_main: SOURCE_DIR MOUNTPOINT [FUSE_OPTION...], the
// source a directory, in the foreground, ended with the process that
// started it.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fusemain {

// The source directory's real path from the command line, and the death
// signal set; false (after saying why) when the program must end with 2.
inline bool TakeSource(int argc, char** argv, std::string& source)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s SOURCE_DIR MOUNTPOINT [FUSE_OPTION...]\n", argv[0]);
        return false;
    }
    char real[PATH_MAX];
    struct stat st;
    if (realpath(argv[1], real) == nullptr || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "%s: %s is not a directory\n", argv[0], argv[1]);
        return false;
    }
    source = real;
    pid_t parent = getppid();
    return prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() == parent;
}

// Mounts at argv[2] with the options after it, in the foreground, with
// threads as threadOptions gives them, until the mount goes.
inline int Run(int argc, char** argv, const fuse_operations& ops, const char* threadOptions)
{
    std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                               const_cast<char*>(threadOptions)};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}

}  // namespace fusemain
