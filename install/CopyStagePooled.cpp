// The copy stage's files placed by workers (CopyStage::SetWorkers).

#include <vector>

#include "core/Checksum.h"
#include "core/Product.h"
#include "install/Components.h"
#include "install/CopyPool.h"
#include "install/CopyStage.h"
#include "install/InstallLog.h"

namespace {

// A worker's outcome: the file placed, the file found larger than a block
// (copied by the stage's own loop in its turn), or the problem that stopped
// it, for the question.
constexpr int Placed = 0;
constexpr int Large = 1;
constexpr int ProblemBase = 2;

int Problem(InstallProblem problem)
{
    return ProblemBase + static_cast<int>(problem);
}

// The FILE lines of this many files go to the log in one write, ahead of
// the workers; at most this many files are handed out and not yet seen to.
constexpr int LinesPerWrite = 64;
constexpr int MostOutstanding = 4 * LinesPerWrite;
// How long the stage waits for a worker before it sees to the window and
// Cancel again.
constexpr int WaitMs = 20;

// Writes lines to the log once, as WriteLogLine does: true when they went
// whole; otherwise what went is taken back, for the question to follow.
bool WriteOnce(Stream& log, const Str& lines)
{
    Str whole = lines + Str("\r\n");
    int start = log.Tell();
    if (log.Write(whole.CStr(), whole.Length()) == whole.Length())
        return true;
    log.Seek(start);
    log.SetLength(start);
    return false;
}

}  // namespace

int CopyStage::PlaceWhole(const FileEntry& file, const Str& dataDir, const Str& installDir, unsigned char* buffer)
{
    Str srcPath = JoinPath(dataDir, file.path);
    Str dstPath = JoinPath(installDir, file.path);
    std::unique_ptr<Stream> source = disk.PlainFile(srcPath);
    if (!source->OpenRead())
        return Problem(InstallProblem::CannotOpen);
    int length = source->Length();
    if (length > CopyBlockSize) {
        source->Close();
        return Large;
    }
    // As CopyStream: the destination refuses to open over its source or the
    // archive, and a source that ends early or does not sum to its checksum
    // is a read error.
    std::unique_ptr<Stream> destination = disk.Destination(dstPath, srcPath, archivePath);
    if (!destination->OpenWrite()) {
        source->Close();
        return Problem(InstallProblem::CannotCreate);
    }
    int copied = 0;
    uint32_t sum = ChecksumStart;
    for (;;) {
        int n = source->Read(buffer, CopyBlockSize);
        if (n > 0)
            sum = UpdateChecksum(sum, buffer, static_cast<size_t>(n));
        bool damaged = n == 0 && (copied < length || (file.hasChecksum && sum != file.checksum));
        if (n < 0 || damaged) {
            Abandon(*source, *destination, dstPath);
            return Problem(InstallProblem::ErrorReading);
        }
        if (destination->Write(buffer, n) < n) {
            Abandon(*source, *destination, dstPath);
            return Problem(InstallProblem::ErrorWriting);
        }
        copied += n;
        if (n == 0)
            break;
    }
    source->Close();
    if (destination->Close())
        return Placed;
    disk.Remove(dstPath);
    return Problem(InstallProblem::ErrorWriting);
}

bool CopyStage::CopyProductFilesPooled(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir,
                                       Stream& log)
{
    const Str& installDir = options.installDir;
    Str dataDir = JoinPath(setupDir, Str(PRODUCT_DATA_DIR));
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    for (int w = 0; w < workers; ++w)
        buffers.emplace_back(new unsigned char[CopyBlockSize]);
    CopyPool pool(workers, [&](int job, int worker) {
        return PlaceWhole(plan.files[job], dataDir, installDir, buffers[worker].get());
    });

    // The first entry the stage did not finish, when it stops, and the
    // first one not handed out yet.
    int stopAt = -1;
    int nextOut = 0;
    std::vector<int> batch;
    Str lines;

    // Sees to the oldest outstanding file once its worker is done with it,
    // waiting at most waitMs: 1 when it did, 0 when that file was not
    // ready, -1 when the stage stops (a question answered Cancel, a failed
    // copy, Cancel pressed).
    auto settle = [&](int waitMs) {
        CopyPool::Done done;
        if (!pool.Next(done, waitMs)) {
            if (!StopsForCancel())
                return 0;
            stopAt = pool.Outstanding() > 0 ? pool.Oldest() : batch.empty() ? nextOut : batch.front();
            return -1;
        }
        const FileEntry& file = plan.files[done.job];
        const uint32_t* checksum = file.hasChecksum ? &file.checksum : nullptr;
        bool copied;
        if (done.outcome == Placed) {
            progress.SetFile(installDir, file.path);
            progress.SetRange(1);
            progress.SetPosition(1);
            // The file is whole: the undo of the entries up to it removes it.
            if (!StopsForCancel())
                return 1;
            stopAt = done.job + 1;
            return -1;
        }
        if (done.outcome == Large) {
            // Grown since it was listed: copied here, block by block.
            copied = CopyFile(dataDir, file.path, installDir, file.path, 0, checksum);
        } else {
            // What the stage's own loop asks about the file, and on Retry
            // the file copied again by it.
            auto problem = static_cast<InstallProblem>(done.outcome - ProblemBase);
            bool aboutSource = problem == InstallProblem::CannotOpen || problem == InstallProblem::ErrorReading;
            progress.SetFile(installDir, file.path);
            progress.SetRange(1);
            progress.SetPosition(0);
            copied = AskRetry(problem, JoinPath(aboutSource ? dataDir : installDir, file.path)) &&
                     CopyFile(dataDir, file.path, installDir, file.path, 0, checksum);
        }
        if (copied)
            return 1;
        stopAt = done.job;
        return -1;
    };
    auto drain = [&] {
        while (pool.Outstanding() > 0) {
            if (settle(WaitMs) < 0)
                return false;
        }
        return true;
    };
    // Writes the batch's FILE lines in one go. A write that does not go
    // whole is asked about once every file before the batch has been seen
    // to, in order, and Retry writes the lines again where they began, as
    // LogLine does.
    auto writeLines = [&] {
        if (lines.IsEmpty())
            return true;
        if (!WriteOnce(log, lines)) {
            if (!drain())
                return false;
            if (!AskRetry(InstallProblem::ErrorWriting, logPath) || !LogLine(log, lines)) {
                stopAt = batch.front();
                return false;
            }
        }
        lines = Str();
        return true;
    };
    // The batch's files to the workers, their lines written.
    auto give = [&] {
        for (int job : batch)
            pool.Add(job);
        if (!batch.empty())
            nextOut = batch.back() + 1;
        batch.clear();
    };
    auto handOut = [&] {
        if (!writeLines())
            return false;
        give();
        return true;
    };

    bool whole = true;
    for (int i = 0; whole && i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        if (SkipsFile(options, file.path))
            continue;
        Str fileLine = Str("FILE=") + file.path;
        Str srcPath = JoinPath(dataDir, file.path);
        Str dstPath = JoinPath(installDir, file.path);
        int length = file.packed == 0 ? disk.PlainLength(srcPath) : -1;
        if (length < 0 || length > CopyBlockSize) {
            // A packed file, one of more blocks or one that is not there:
            // in its turn, as the stage's own loop copies it.
            whole = handOut() && drain();
            if (whole && !(LogLine(log, fileLine) &&
                           KeepAside(dstPath, srcPath, &log, fileLine + PRODUCT_KEPT_SUFFIX) &&
                           CopyFile(dataDir, file.path, installDir, file.path, file.packed,
                                    file.hasChecksum ? &file.checksum : nullptr))) {
                stopAt = i;
                whole = false;
            }
            nextOut = i + 1;
            continue;
        }
        lines = batch.empty() ? fileLine : lines + Str("\r\n") + fileLine;
        batch.push_back(i);
        // A file kept aside is renamed after its line and before it is
        // made, once the files before it have been seen to: its questions
        // come in their turn.
        bool keep = keepReplaced && disk.Exists(dstPath);
        if (keep) {
            whole = writeLines();
            if (whole) {
                batch.pop_back();
                give();
                whole = drain();
            }
            if (whole && !KeepAside(dstPath, srcPath, &log, fileLine + PRODUCT_KEPT_SUFFIX)) {
                stopAt = i;
                whole = false;
            }
            if (whole) {
                batch.push_back(i);
                give();
            }
        } else if (static_cast<int>(batch.size()) >= LinesPerWrite) {
            whole = handOut();
        }
        // The files done so far, the window and Cancel, without waiting
        // unless too many files are out.
        while (whole) {
            bool full = pool.Outstanding() >= MostOutstanding;
            int seen = settle(full ? WaitMs : 0);
            whole = seen >= 0;
            if (seen == 0 && !full)
                break;
        }
    }
    whole = whole && handOut() && drain();
    if (!whole) {
        // Every worker stopped and joined before anything is undone; what
        // they made after the file the stage stopped at goes first, then
        // the undo of the entries before it, which puts back what was kept.
        std::vector<CopyPool::Done> ran = pool.Stop();
        for (const CopyPool::Done& done : ran) {
            if (done.outcome == Placed)
                RemoveCopy(JoinPath(installDir, plan.files[done.job].path),
                           JoinPath(dataDir, plan.files[done.job].path));
        }
        if (stopAt < 0)
            stopAt = plan.files.Count();
        UndoProductFiles(plan, options, setupDir, stopAt);
        return false;
    }
    pool.Stop();
    if (LogLine(log, Str(product::MidiMappingsLogLine)))
        return true;
    UndoProductFiles(plan, options, setupDir, plan.files.Count());
    return false;
}
