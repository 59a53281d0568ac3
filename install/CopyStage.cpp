#include "install/CopyStage.h"

#include "core/Checksum.h"
#include "core/Product.h"
#include "install/Components.h"
#include "install/InstallLog.h"
#include "streams/FileStream.h"
#include "streams/PackedMember.h"

std::unique_ptr<Stream> RealDisk::PlainFile(const Str& path)
{
    return std::make_unique<FileStream>(path);
}

int RealDisk::PlainLength(const Str& path)
{
    return ListedFileLength(path);
}

std::unique_ptr<Stream> RealDisk::Destination(const Str& path, const Str& source, const Str& archive)
{
    auto file = std::make_unique<FileStream>(path);
    file->NeverOver(source);
    file->NeverOver(archive);
    return file;
}

std::unique_ptr<Stream> RealDisk::PackedMember(const Str& archivePath, const Str& name)
{
    return PackedMemberStream(archivePath, name);
}

int RealDisk::PackedLength(const Str& archivePath, const Str& name)
{
    return PackedMemberLength(archivePath, name);
}

bool RealDisk::Remove(const Str& path)
{
    return RemoveFile(path);
}

bool RealDisk::SameFile(const Str& a, const Str& b)
{
    return IsSameFile(a, b);
}

bool RealDisk::Replace(const Str& from, const Str& to)
{
    return ReplaceFileWith(from, to);
}

bool RealDisk::Rename(const Str& from, const Str& to)
{
    return RenameFile(from, to);
}

bool RealDisk::Exists(const Str& path)
{
    return FileExists(path);
}

bool RealDisk::Discard(const Str& path)
{
    return DiscardFile(path);
}

bool RealDisk::Copy(const Str& from, const Str& to)
{
    return CopyWholeFile(from, to);
}

CopyStage::CopyStage(DiskAccess& disk, InstallPrompts& prompts, CopyProgress& progress)
    : disk(disk), prompts(prompts), progress(progress), workers(CopyWorkers), block(new unsigned char[CopyBlockSize])
{
}

bool CopyStage::CopyFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir, Stream& log)
{
    return CopyUninstaller(setupDir, options.installDir) && CopyProductFiles(plan, options, setupDir, log);
}

bool CopyStage::CopyUninstaller(const Str& setupDir, const Str& installDir)
{
    Str partial = JoinPath(installDir, Str(PRODUCT_UNINSTALL_PARTIAL));
    Str uninstaller = JoinPath(installDir, Str(PRODUCT_UNINSTALL_EXE));
    // A program cut off while it is copied must not stand under the name
    // the uninstall entry runs: it would start as nothing.
    if (!CopyFileAs(setupDir, Str(PRODUCT_SETUP_EXE), installDir, Str(PRODUCT_UNINSTALL_EXE), partial, 0))
        return false;
    bool whole = KeepEarlierUninstaller(uninstaller, JoinPath(setupDir, Str(PRODUCT_SETUP_EXE)));
    while (whole && !disk.Replace(partial, uninstaller)) {
        if (!AskRetry(InstallProblem::CannotCreate, uninstaller))
            whole = false;
    }
    if (whole)
        return true;
    disk.Remove(partial);
    if (!keptUninstaller.IsEmpty())
        disk.Discard(keptUninstaller);
    keptUninstaller = Str();
    return false;
}

bool CopyStage::KeepEarlierUninstaller(const Str& uninstaller, const Str& setupPath)
{
    // Copied, never moved aside: the name the uninstall entry runs holds a
    // whole program at every moment, the earlier one until the new one
    // takes its place in one rename. Not a second name of the same file
    // (a hard link) either: the earlier uninstaller, run from its own
    // name, could not delete the other while it runs. The kept name is a
    // fixed one, which the uninstaller removes: it needs no line.
    if (!keepReplaced || !disk.Exists(uninstaller) || ReachesSource(uninstaller, setupPath))
        return true;
    Str keptPath = uninstaller + PRODUCT_KEPT_SUFFIX;
    while (!disk.Discard(keptPath) || !disk.Copy(uninstaller, keptPath)) {
        if (!AskRetry(InstallProblem::CannotCreate, keptPath)) {
            disk.Discard(keptPath);
            return false;
        }
    }
    keptUninstaller = keptPath;
    return true;
}

bool CopyStage::CopyProductFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir,
                                 Stream& log)
{
    const Str& installDir = options.installDir;
    Str dataDir = JoinPath(setupDir, Str(PRODUCT_DATA_DIR));
    SetArchivePath(JoinPath(setupDir, Str(PRODUCT_PACK_NAME)));
    if (workers > 1)
        return CopyProductFilesPooled(plan, options, setupDir, log);
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        if (SkipsFile(options, file.path))
            continue;
        Str fileLine = Str("FILE=") + file.path;
        if (LogLine(log, fileLine) &&
            KeepAside(JoinPath(installDir, file.path), JoinPath(dataDir, file.path), &log,
                      fileLine + PRODUCT_KEPT_SUFFIX) &&
            CopyFile(dataDir, file.path, installDir, file.path, file.packed,
                     file.hasChecksum ? &file.checksum : nullptr))
            continue;
        UndoProductFiles(plan, options, setupDir, i);
        return false;
    }
    if (LogLine(log, Str(product::MidiMappingsLogLine)))
        return true;
    UndoProductFiles(plan, options, setupDir, plan.files.Count());
    return false;
}

void CopyStage::UndoProductFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir,
                                 int count)
{
    // The uninstaller and every earlier entry, copied or, on a fresh
    // install, skipped (a file of that name may be left from an earlier
    // install), but never a file that is a source itself: a skipped
    // entry's destination may be the CD's own file. Over an earlier
    // installation a skipped entry's file is that installation's, and
    // stays.
    const Str& installDir = options.installDir;
    Str dataDir = JoinPath(setupDir, Str(PRODUCT_DATA_DIR));
    Str uninstaller = JoinPath(installDir, Str(PRODUCT_UNINSTALL_EXE));
    // The earlier uninstaller comes back first, in one step, and a new one
    // goes last: the uninstall entry names a program at every moment of the
    // undo. One that cannot come back leaves the new one in its place.
    bool earlierKept = !keptUninstaller.IsEmpty();
    if (earlierKept && disk.Replace(keptUninstaller, uninstaller))
        keptUninstaller = Str();
    for (int j = 0; j < count; ++j) {
        if (!keepReplaced || !SkipsFile(options, plan.files[j].path))
            RemoveCopy(JoinPath(installDir, plan.files[j].path), JoinPath(dataDir, plan.files[j].path));
    }
    RestoreKeptFiles();
    if (!earlierKept)
        RemoveCopy(uninstaller, JoinPath(setupDir, Str(PRODUCT_SETUP_EXE)));
}

bool CopyStage::KeepAside(const Str& path, const Str& srcPath, Stream* log, const Str& keptLine)
{
    // A destination that reaches its source is the copy's "Cannot create"
    // question, and never moved.
    if (!keepReplaced || !disk.Exists(path) || ReachesSource(path, srcPath))
        return true;
    if (log != nullptr && !LogLine(*log, keptLine))
        return false;
    Str keptPath = path + PRODUCT_KEPT_SUFFIX;
    // One left by an earlier run (cut off before it put the file back or
    // deleted it, or unable to delete it: a program held it) is ours and
    // no longer anything's, and its line is in the log: it goes whatever
    // its attributes. One that will not go is what stands in the way, and
    // the question names it.
    while (!disk.Discard(keptPath)) {
        if (!AskRetry(InstallProblem::CannotCreate, keptPath))
            return false;
    }
    while (!disk.Rename(path, keptPath)) {
        if (!AskRetry(InstallProblem::CannotCreate, path))
            return false;
    }
    kept.Append(path);
    return true;
}

void CopyStage::RestoreKeptFiles()
{
    for (int i = 0; i < kept.Count(); ++i) {
        Str keptPath = kept[i] + PRODUCT_KEPT_SUFFIX;
        // Replace opens the file to put it on the disk first, which a file
        // the user made read-only refuses: that one goes back by its name.
        if (!disk.Replace(keptPath, kept[i])) {
            disk.Remove(kept[i]);
            disk.Rename(keptPath, kept[i]);
        }
    }
    kept.RemoveAll();
}

void CopyStage::DiscardKeptFiles(DynArray<Str>& left)
{
    // A read-only, hidden or system file goes too: the earlier one was the
    // product's, whoever marked it.
    if (!keptUninstaller.IsEmpty() && !disk.Discard(keptUninstaller))
        left.Append(keptUninstaller);
    keptUninstaller = Str();
    for (int i = 0; i < kept.Count(); ++i) {
        Str keptPath = kept[i] + PRODUCT_KEPT_SUFFIX;
        if (!disk.Discard(keptPath))
            left.Append(keptPath);
    }
    kept.RemoveAll();
}

bool CopyStage::LogLine(Stream& log, const Str& line)
{
    return WriteLogLine(log, line, [&] { return AskRetry(InstallProblem::ErrorWriting, logPath); });
}

bool CopyStage::AskRetry(InstallProblem problem, const Str& path)
{
    // The question stands in front of a window that names the file it is
    // about.
    progress.ShowNow();
    return prompts.AskRetry(problem, path);
}

void CopyStage::Abandon(Stream& src, Stream& dst, const Str& dstPath)
{
    src.Close();
    dst.Close();
    disk.Remove(dstPath);
}

bool CopyStage::ReachesSource(const Str& dstPath, const Str& srcPath)
{
    return disk.SameFile(dstPath, srcPath) || (!archivePath.IsEmpty() && disk.SameFile(dstPath, archivePath));
}

void CopyStage::RemoveCopy(const Str& dstPath, const Str& srcPath)
{
    if (!ReachesSource(dstPath, srcPath))
        disk.Remove(dstPath);
}

bool CopyStage::StopsForCancel()
{
    if (progress.Refresh())
        cancelled = true;
    return cancelled;
}

bool CopyStage::CopyFile(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName, int mode,
                         const uint32_t* checksum)
{
    return CopyFileAs(srcDir, srcName, dstDir, dstName, JoinPath(dstDir, dstName), mode, checksum);
}

bool CopyStage::CopyFileAs(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName,
                           const Str& dstPath, int mode, const uint32_t* checksum)
{
    // Shown when the window is next brought up to date: a run of small
    // files would otherwise cost a redraw each.
    progress.SetFile(dstDir, dstName);
    Str srcPath = JoinPath(srcDir, srcName);
    if (mode != 0 && mode != 1) {
        progress.ShowNow();
        return false;
    }
    // A retry copies from a source opened afresh, through streams of its
    // own: a stream that met a read error may not open again (the C
    // library reports the error once more when the file is closed, and a
    // filter whose inner stream failed to close stays open).
    for (;;) {
        std::unique_ptr<Stream> destination = disk.Destination(dstPath, srcPath, archivePath);
        std::unique_ptr<Stream> source =
            mode == 0 ? disk.PlainFile(srcPath) : disk.PackedMember(archivePath, srcName);
        CopyEnd end = CopyStream(srcPath, *source, dstPath, *destination, checksum);
        if (end != CopyEnd::Again)
            return end == CopyEnd::Copied;
    }
}

CopyStage::CopyEnd CopyStage::CopyStream(const Str& srcPath, Stream& src, const Str& dstPath, Stream& dst,
                                         const uint32_t* checksum)
{
    int position = 0;
    progress.SetPosition(position);
    if (!src.OpenRead())
        return AskRetry(InstallProblem::CannotOpen, srcPath) ? CopyEnd::Again : CopyEnd::Failed;
    // Opening for writing empties the file: the destination refuses to open
    // over the one being read, or over the archive.
    while (!dst.OpenWrite()) {
        if (!AskRetry(InstallProblem::CannotCreate, dstPath)) {
            src.Close();
            return CopyEnd::Failed;
        }
    }
    int length = src.Length();
    progress.SetRange(length / CopyBlockSize + 1);
    if (StopsForCancel()) {
        Abandon(src, dst, dstPath);
        return CopyEnd::Failed;
    }
    int copied = 0;
    uint32_t sum = ChecksumStart;
    for (;;) {
        int n = src.Read(block.get(), CopyBlockSize);
        if (n > 0)
            sum = UpdateChecksum(sum, block.get(), static_cast<size_t>(n));
        // A damaged disc may read short instead of failing, or give other
        // bytes (a scratch in a plain file, a flipped bit in a member that
        // still decodes): a source that ends before its length, or whose
        // bytes do not sum to the file's checksum, is as much a read error
        // as a failed read, and its copy must never pass for the file.
        // Damaged data stay damaged for the stream that read them: a retry
        // (the disc cleaned, put back) copies the file again from its start.
        bool damaged = n == 0 && (copied < length || (checksum != nullptr && sum != *checksum));
        if (n < 0 || damaged) {
            bool retry = AskRetry(InstallProblem::ErrorReading, srcPath);
            Abandon(src, dst, dstPath);
            return retry ? CopyEnd::Again : CopyEnd::Failed;
        }
        // A short write may have put part of the block on disk already:
        // a retry starts the block again where it began, after the bytes
        // copied so far.
        while (dst.Write(block.get(), n) < n) {
            if (!AskRetry(InstallProblem::ErrorWriting, dstPath)) {
                Abandon(src, dst, dstPath);
                return CopyEnd::Failed;
            }
            dst.Seek(copied);
        }
        progress.SetPosition(++position);  // one step a block
        copied += n;
        if (n == 0) {
            src.Close();
            if (dst.Close())
                return CopyEnd::Copied;
            // The C library may report a full disk only when it flushes its
            // last bytes at the close: that is a failed write too, and a
            // retry copies the whole file again.
            disk.Remove(dstPath);
            return AskRetry(InstallProblem::ErrorWriting, dstPath) ? CopyEnd::Again : CopyEnd::Failed;
        }
        if (StopsForCancel()) {
            Abandon(src, dst, dstPath);
            return CopyEnd::Failed;
        }
    }
}
