#include "uninstall/InstallTree.h"

#include <atomic>
#include <thread>
#include <vector>

#include "manifest/InstallPlan.h"
#include "system/PathRules.h"
#include "system/Paths.h"

InstallTree::InstallTree(const Str& installDir) : dir(installDir)
{
    FinalPathName(installDir, final);
}

Str InstallTree::Path(const Str& relative) const
{
    return JoinPath(dir, relative);
}

bool InstallTree::Holds(const Str& relative) const
{
    return IsInsideInstallDir(relative) && IsEntryInside(Path(relative), final);
}

bool InstallTree::RemoveFile(const Str& relative) const
{
    return IsInsideInstallDir(relative) && RemoveFileInside(Path(relative), final);
}

int InstallTree::RemoveFiles(const DynArray<FileEntry>& files) const
{
    // Each worker takes a run of the log's entries, which the log holds
    // folder by folder: its own folder look-ups stay few.
    constexpr int Workers = 4;
    constexpr int RunLength = 64;
    std::atomic<int> next(0);
    std::atomic<int> removed(0);
    auto work = [&] {
        DirectoryFinals own;
        for (;;) {
            int first = next.fetch_add(RunLength);
            if (first >= files.Count())
                return;
            int last = first + RunLength < files.Count() ? first + RunLength : files.Count();
            for (int i = first; i < last; ++i) {
                const Str& relative = files[i].path;
                if (IsInsideInstallDir(relative) && RemoveFileInside(Path(relative), final, own))
                    ++removed;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < Workers && i * RunLength < files.Count(); ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    return removed;
}

void InstallTree::RemoveEmptyDirectories(const Str& relative) const
{
    if (IsInsideInstallDir(relative))
        RemoveDirectoryChain(Path(relative), dir);
}

void InstallTree::RemoveTop() const
{
    // Judged from the directory above: the install directory must be an
    // entry of its own there, not a link to where the files really are.
    Str parent;
    PathDirectory(dir, parent);
    RemoveDirectoryChain(dir, parent);
}
