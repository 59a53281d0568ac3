#pragma once

#include <stdint.h>

#include <memory>

#include "core/Str.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"
#include "streams/Stream.h"

// The copy stage of the install and the seams it meets the user and the disk
// through. It includes no window and no system header: Setup gives it its
// message boxes and its progress window (setup/), the unit tests scripted
// answers and streams that fail on purpose.

// What went wrong, for a Retry/Cancel question; the path the question names
// is the one given with it.
enum class InstallProblem {
    DirectoryNotCreated,  // a directory of the install
    CannotOpen,           // a source file
    CannotCreate,         // a destination file
    ErrorReading,         // a source file
    ErrorWriting,         // a destination file
};

// The install's questions to the user.
class InstallPrompts {
public:
    virtual ~InstallPrompts() = default;
    // Asks whether to try again after problem at path; true for Retry,
    // false for Cancel.
    virtual bool AskRetry(InstallProblem problem, const Str& path) = 0;
};

// The copy stage's window: which file is being copied, a bar of its blocks,
// and Cancel. What the setters give is shown at the next ShowNow or Refresh
// that brings the window up to date.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // Brings the window up before the first file; takes it away after the
    // stage, whatever its outcome.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // The file copied next: its destination directory and name.
    virtual void SetFile(const Str& dstDir, const Str& dstName) = 0;
    // The bar, in blocks of the file being copied.
    virtual void SetRange(int blocks) = 0;
    virtual void SetPosition(int blocks) = 0;
    // Shows what the setters gave at once: a question about the file is
    // about to stand in front of the window.
    virtual void ShowNow() = 0;
    // Called after every block: brings the window up to date now and then,
    // keeps the program's windows painted and takes the user's input. True
    // once Cancel has been pressed.
    virtual bool Refresh() = 0;
};

// How the copy stage reaches files: the real disk (RealDisk), or a test's
// stand-in. Paths are as Windows writes them, backslashes included.
class DiskAccess {
public:
    virtual ~DiskAccess() = default;
    // A closed stream on the file at path, to read or to write.
    virtual std::unique_ptr<Stream> PlainFile(const Str& path) = 0;
    // The length of the file at path, as its folder lists it; -1 when there
    // is no such file or its length passes the 32-bit count.
    virtual int PlainLength(const Str& path) = 0;
    // A closed stream to write the file at path, whose OpenWrite fails and
    // leaves the file as it is when path reaches source or archive (either
    // may be empty) by whatever spelling, judged by the object and not by
    // the text (FileStream::NeverOver).
    virtual std::unique_ptr<Stream> Destination(const Str& path, const Str& source, const Str& archive) = 0;
    // A closed, read-only stream of the decoded bytes of member name of the
    // package archive at archivePath.
    virtual std::unique_ptr<Stream> PackedMember(const Str& archivePath, const Str& name) = 0;
    // The decoded length that member name's header states, read without
    // decoding; -1 when the member does not open.
    virtual int PackedLength(const Str& archivePath, const Str& name) = 0;
    // Deletes the file at path; false when there was none or it stays.
    virtual bool Remove(const Str& path) = 0;
    // Whether the two paths reach the same file, judged by the object and
    // not by the text (IsSameFile); false when either reaches nothing.
    virtual bool SameFile(const Str& a, const Str& b) = 0;
    // Puts the whole file from in place as to, replacing it, in one step
    // (ReplaceFileWith); false when it stays where it is.
    virtual bool Replace(const Str& from, const Str& to) = 0;
    // Gives the file from the new name to, where nothing stands; false when
    // it keeps its name (a program holds it open, say).
    virtual bool Rename(const Str& from, const Str& to) = 0;
    // Whether a file stands at path.
    virtual bool Exists(const Str& path) = 0;
    // Deletes the file at path whatever its read-only, hidden or system
    // attributes (DiscardFile); true when none stands there afterwards.
    virtual bool Discard(const Str& path) = 0;
    // Copies the file at from to to, on the disk (CopyWholeFile); false
    // when the copy is not whole.
    virtual bool Copy(const Str& from, const Str& to) = 0;
};

// The files of the disk: file streams, and members read through the
// archive's chain (streams/PackedMember.h).
class RealDisk : public DiskAccess {
public:
    std::unique_ptr<Stream> PlainFile(const Str& path) override;
    int PlainLength(const Str& path) override;
    std::unique_ptr<Stream> Destination(const Str& path, const Str& source, const Str& archive) override;
    std::unique_ptr<Stream> PackedMember(const Str& archivePath, const Str& name) override;
    int PackedLength(const Str& archivePath, const Str& name) override;
    bool Remove(const Str& path) override;
    bool SameFile(const Str& a, const Str& b) override;
    bool Replace(const Str& from, const Str& to) override;
    bool Rename(const Str& from, const Str& to) override;
    bool Exists(const Str& path) override;
    bool Discard(const Str& path) override;
    bool Copy(const Str& from, const Str& to) override;
};

// Copies the product's files in 64 KiB blocks, with the progress window and
// the Retry/Cancel questions; a Cancel takes effect after the block in
// progress. Whatever fails is undone: no partial file stays, and a stage
// that does not finish removes what it copied. A destination that reaches
// its own source or the package archive by whatever spelling (the install
// directory typed as the CD's own folder, a short name, a link) is never
// opened for writing, which would empty the file being read: it is the
// "Cannot create" question, and the undo never deletes it.
class CopyStage {
public:
    CopyStage(DiskAccess& disk, InstallPrompts& prompts, CopyProgress& progress);
    CopyStage(const CopyStage&) = delete;
    CopyStage& operator=(const CopyStage&) = delete;

    // The whole stage: setupDir's Setup program as the uninstaller, then
    // every file of the plan the choices keep, in plan order, each checked
    // against the checksum its FILE line carries, when it carries one, and
    // logged as a FILE line once copied, then the MIDI mappings line. On a failure or
    // Cancel it removes the uninstaller and every plan file before the one
    // that failed (copied, or skipped and left from an earlier install) and
    // returns false. Plain files come from setupDir's data directory, packed
    // ones from its package archive.
    bool CopyFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir, Stream& log);
    // The stage's two halves, for a caller that acts between them.
    // CopyUninstaller copies setupDir's Setup program under a name of its
    // own (PRODUCT_UNINSTALL_PARTIAL) and renames it "Uninstall.exe" once
    // whole: that name never holds a part of the program. False after
    // Cancel or a failure, with nothing left but an older uninstaller.
    bool CopyUninstaller(const Str& setupDir, const Str& installDir);
    // The plan's files, each one's FILE line written to log before the file
    // is made (write-ahead: a run cut off in the copy leaves a log naming
    // every file it may have left), then the MIDI mappings line. A line
    // that does not go whole is the "Error writing" question about the log
    // before the file is made. Its undo (UndoProductFiles) removes the
    // uninstaller too.
    bool CopyProductFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir, Stream& log);
    // How many threads place the files of at most one block (CopyWorkers
    // unless set): each opens, reads, checks, writes and closes whole
    // files, while this thread keeps the window, Cancel, the log, the
    // questions (asked in the order of the files, Retry copying the file
    // again here) and the keep-aside; larger and packed files are copied
    // here, block by block. 1 copies every file here, one after the other.
    // A DiskAccess given to a stage with more than one must take calls
    // from several threads at once.
    void SetWorkers(int count) { workers = count; }
    // The undo of a stage that stopped at the plan's entry count (or of a
    // whole stage, with the plan's count, for a run that stops after it):
    // puts the earlier uninstaller back first (or, on a fresh install,
    // removes the new one last), removes the files the stage copied and
    // puts back every file it kept aside. Without KeepReplacedFiles it also removes
    // the files of the entries it skipped (left from an earlier install).
    void UndoProductFiles(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir, int count);

    // A run over an earlier installation: every plan file the stage would
    // replace is first renamed aside (its name and PRODUCT_KEPT_SUFFIX),
    // its kept name logged ahead as a FILE line, and put back by the undo;
    // a file left under a kept name by an earlier run goes first. The
    // earlier uninstaller is copied to its kept name instead, so that
    // its own name is never empty; the undo puts it back before anything
    // else. A fresh install has nothing to
    // keep and pays nothing for it.
    void KeepReplacedFiles() { keepReplaced = true; }
    // Deletes what was kept aside, once the run has succeeded, read-only,
    // hidden and system files too; left gets the paths of those that stay
    // (a program holds them).
    void DiscardKeptFiles(DynArray<Str>& left);
    // The log's path, which the questions about its lines name.
    void SetLogPath(const Str& path) { logPath = path; }

    // Copies one file: mode 0 a plain file srcDir\srcName, mode 1 the member
    // srcName of the archive. Any other mode fails at once. With checksum,
    // the bytes must sum to it (core/Checksum.h); bytes that do not are a
    // read error. False after Cancel, with no partial file left.
    bool CopyFile(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName, int mode,
                  const uint32_t* checksum = nullptr);
    // The same into the file dstPath, the window naming dstName in dstDir.
    bool CopyFileAs(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName, const Str& dstPath,
                    int mode, const uint32_t* checksum = nullptr);
    // How a copy of one stream ended: Again when the user chose Retry on a
    // source that could not be opened or read, or on a destination that
    // failed as it was closed; the caller copies from a source opened afresh.
    enum class CopyEnd { Copied, Failed, Again };
    // Opens both streams (closed on entry), copies in blocks with progress
    // and the questions, closes both; the paths serve the questions and the
    // deletion of a partial destination. A destination that does not open
    // (one that would be the source or the archive does not: Destination)
    // is the "Cannot create" question. A source that ends before its
    // length, or whose bytes do not sum to checksum when one is given, is a
    // read error.
    CopyEnd CopyStream(const Str& srcPath, Stream& src, const Str& dstPath, Stream& dst,
                       const uint32_t* checksum = nullptr);

    // Where packed files come from.
    void SetArchivePath(const Str& path) { archivePath = path; }
    bool Cancelled() const { return cancelled; }

private:
    // CopyProductFiles with workers.
    bool CopyProductFilesPooled(const InstallPlan& plan, const InstallOptions& options, const Str& setupDir,
                                Stream& log);
    // A worker's copy of file, whole, through block, asking nothing: one of
    // the Placed codes (CopyStagePooled.cpp), a partial copy removed.
    int PlaceWhole(const FileEntry& file, const Str& dataDir, const Str& installDir, unsigned char* block);
    bool AskRetry(InstallProblem problem, const Str& path);
    void Abandon(Stream& src, Stream& dst, const Str& dstPath);
    // Whether writing dstPath would write onto srcPath or the archive.
    bool ReachesSource(const Str& dstPath, const Str& srcPath);
    // Deletes a copy the stage made, unless it is its source.
    void RemoveCopy(const Str& dstPath, const Str& srcPath);
    // Refreshes the window; true when the copy must stop for Cancel.
    bool StopsForCancel();
    // Writes line to the log, asking about the log while it does not go.
    bool LogLine(Stream& log, const Str& line);
    // With KeepReplacedFiles, renames the file at path aside when there is
    // one and it is not srcPath; keptLine, when given, goes to the log first.
    // False after Cancel.
    bool KeepAside(const Str& path, const Str& srcPath, Stream* log, const Str& keptLine);
    // With KeepReplacedFiles, copies the uninstaller there is to its kept
    // name, unless it is setupPath. False after Cancel.
    bool KeepEarlierUninstaller(const Str& uninstaller, const Str& setupPath);
    void RestoreKeptFiles();

    DiskAccess& disk;
    InstallPrompts& prompts;
    CopyProgress& progress;
    Str archivePath;
    Str logPath;
    bool cancelled = false;
    int workers;
    bool keepReplaced = false;
    // The paths whose files stand aside under their kept names, in order.
    DynArray<Str> kept;
    // The earlier uninstaller's kept name while it stands; empty otherwise.
    Str keptUninstaller;
    // One buffer for every block of every file.
    std::unique_ptr<unsigned char[]> block;
};

// The size of the copy stage's blocks: one step of the bar each.
constexpr int CopyBlockSize = 65536;

// The threads that place the small files, measured (bench/README.md): the
// Wine server, which takes every file's opens and closes, is single-
// threaded and busy at two.
constexpr int CopyWorkers = 6;
