#include "install/CopyStage.h"

#include "core/Product.h"
#include "install/Components.h"
#include "streams/FileStream.h"
#include "streams/PackedMember.h"

std::unique_ptr<Stream> RealDisk::PlainFile(const Str& path)
{
    return std::make_unique<FileStream>(path);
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

CopyStage::CopyStage(DiskAccess& disk, InstallPrompts& prompts, CopyProgress& progress)
    : disk(disk), prompts(prompts), progress(progress), block(new unsigned char[CopyBlockSize])
{
}

bool CopyStage::CopyFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir, Stream& log)
{
    const Str& installDir = options.installDir;
    Str dataDir = JoinPath(setupDir, Str(PRODUCT_DATA_DIR));
    Str uninstaller = JoinPath(installDir, Str(PRODUCT_UNINSTALL_EXE));
    SetArchivePath(JoinPath(setupDir, Str(PRODUCT_PACK_NAME)));
    if (!CopyFile(setupDir, Str(PRODUCT_SETUP_EXE), installDir, Str(PRODUCT_UNINSTALL_EXE), 0))
        return false;
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        if (SkipsFile(options, file.path))
            continue;
        if (CopyFile(dataDir, file.path, installDir, file.path, file.packed)) {
            log.WriteLine(Str("FILE=") + file.path);
            continue;
        }
        // Undo the stage: the uninstaller and every earlier entry, copied or
        // skipped (a file of that name may be left from an earlier install).
        disk.Remove(uninstaller);
        for (int j = 0; j < i; ++j)
            disk.Remove(JoinPath(installDir, plan.files[j].path));
        return false;
    }
    log.WriteLine(Str(product::MidiMappingsLogLine));
    return true;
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

bool CopyStage::StopsForCancel()
{
    if (progress.Refresh())
        cancelled = true;
    return cancelled;
}

bool CopyStage::CopyFile(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName, int mode)
{
    // Shown when the window is next brought up to date: a run of small
    // files would otherwise cost a redraw each.
    progress.SetFile(dstDir, dstName);
    Str srcPath = JoinPath(srcDir, srcName);
    Str dstPath = JoinPath(dstDir, dstName);
    std::unique_ptr<Stream> destination = disk.PlainFile(dstPath);
    if (mode == 0) {
        std::unique_ptr<Stream> source = disk.PlainFile(srcPath);
        return CopyStream(srcPath, *source, dstPath, *destination);
    }
    if (mode != 1) {
        progress.ShowNow();
        return false;
    }
    std::unique_ptr<Stream> decoded = disk.PackedMember(archivePath, srcName);
    return CopyStream(srcPath, *decoded, dstPath, *destination);
}

bool CopyStage::CopyStream(const Str& srcPath, Stream& src, const Str& dstPath, Stream& dst)
{
    int position = 0;
    progress.SetPosition(position);
    while (!src.OpenRead()) {
        if (!AskRetry(InstallProblem::CannotOpen, srcPath))
            return false;
    }
    while (!dst.OpenWrite()) {
        if (!AskRetry(InstallProblem::CannotCreate, dstPath)) {
            src.Close();
            return false;
        }
    }
    progress.SetRange(src.Length() / CopyBlockSize + 1);
    if (StopsForCancel()) {
        Abandon(src, dst, dstPath);
        return false;
    }
    for (;;) {
        int n = src.Read(block.get(), CopyBlockSize);
        if (n < 0) {
            // Damaged data stay damaged for the stream that read them: a
            // retry (the disc cleaned, put back) opens the source afresh
            // and copies the file from its start.
            bool retry = AskRetry(InstallProblem::ErrorReading, srcPath);
            Abandon(src, dst, dstPath);
            return retry && CopyStream(srcPath, src, dstPath, dst);
        }
        // A short write may have put part of the block on disk already:
        // a retry starts the block again where it began.
        int blockStart = dst.Tell();
        while (dst.Write(block.get(), n) < n) {
            if (!AskRetry(InstallProblem::ErrorWriting, dstPath)) {
                Abandon(src, dst, dstPath);
                return false;
            }
            dst.Seek(blockStart);
        }
        progress.SetPosition(++position);  // one step a block
        if (n == 0) {
            src.Close();
            if (dst.Close())
                return true;
            // The C library may report a full disk only when it flushes its
            // last bytes at the close: that is a failed write too, and a
            // retry copies the whole file again.
            disk.Remove(dstPath);
            if (!AskRetry(InstallProblem::ErrorWriting, dstPath))
                return false;
            return CopyStream(srcPath, src, dstPath, dst);
        }
        if (StopsForCancel()) {
            Abandon(src, dst, dstPath);
            return false;
        }
    }
}
