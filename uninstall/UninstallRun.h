#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"

// The uninstaller's questions to the user.
class UninstallPrompts {
public:
    virtual ~UninstallPrompts() = default;
    // The Yes/No question before anything is removed; true for Yes.
    virtual bool ConfirmUninstall() = 0;
    // The Retry/Cancel box for a file the log names that is still there
    // after its deletion (path: its full path), which asks the user to close
    // the Quorvex; true for Retry.
    virtual bool AskRetryDelete(const Str& path) = 0;
    // Offers to delete the files still in the folders the install created
    // (the log's DIR values) once the logged files are gone, never one the
    // log names (ScanLeftoverFiles lists and deletes them).
    virtual void OfferLeftoverFiles(const Str& installDir, const InstallPlan& log) = 0;
};

// How an uninstall ended.
enum class UninstallEnd {
    // Everything the log names is gone.
    Done,
    // Files a program held are the system's to delete at its next start,
    // with their folders and the log.
    AtNextStart,
    // Files that could not be deleted stay, and with them the log, the
    // product's values, the uninstall entry and the uninstaller: running
    // the uninstall again finishes the job.
    FilesKept,
};

// The uninstaller's progress page: one tick for each of the four removal
// steps.
class UninstallProgress {
public:
    virtual ~UninstallProgress() = default;
    virtual void StepDone() = 0;
    // After the fourth step: says how the uninstall ended and waits until
    // the user closes the page.
    virtual void Finish(UninstallEnd end) = 0;
};

enum class Installation { Found, NotInstalled, LogMissing };

class InstallTree;

// Finds what to remove: the installation whose log stands in ownDir, the
// uninstaller's own folder, and otherwise the one the product's PATH value
// names; its log into plan, its folder into options. registered tells
// whether it is the installation the product's values and uninstall entry
// stand for: PATH names it, or there is no PATH value (an uninstall cut off
// after the values went, an install cut off before it wrote them); then
// the MENU value is its menu folder. An uninstaller left beside the log of
// an earlier installation in another folder removes that one, never the
// installation PATH names. NotInstalled when neither gives a folder,
// LogMissing when the log cannot be opened.
Installation FindInstallation(InstallPlan& plan, InstallOptions& options, const Str& ownDir, bool& registered);

// The uninstall run, in four steps, ticking the progress page after each.
// An installation that is not the registered one (FindInstallation) leaves
// the product's values, the uninstall entry and the shortcuts, which are
// the registered installation's, as they are; its file types go only
// where they name its own opener, as always.
//
// A file the log names that is still there after its deletion gets the
// Retry/Cancel box. After Cancel, a file a program holds (its deletion was
// refused, and not for a read-only attribute that cannot be cleared) is
// handed to the system's next start together with its folders and the
// log, asked for in that order before the uninstaller's own; any other
// (its deletion was refused for good, or reported done while the file
// stays) keeps the whole record: the log, the values, the entry and the
// uninstaller stay, so that the entry's command finishes the job once the
// file can go. Never is the record gone while a file it names stays. A FILE
// record that is not a file of ours (it names a folder, as a damaged log's
// line cut short at a folder's name or at a NUL does, or nothing) is passed
// over: no box, no next start; the folder goes with the folders when empty.
//
// The folders the wizard made above the install directory go after it,
// each when empty, parents last; a folder that was there before the
// install is named by no record and stays.
// The log is outside input: entries that would reach outside the install
// directory or the shortcut folders, by their text or through a link, are
// passed over, never deleted. What finds the installation goes after
// everything else: the product's values and the uninstall entry at the end
// of the fourth step, then the log, then the uninstaller; so a run cut
// short at any moment is finished by the entry's command or by running the
// uninstaller again.
class UninstallRun {
public:
    // plan: what the log lists; manifest: the manifest of this Setup, the
    // one that installed, which says what each file type was registered
    // with.
    // registered: as FindInstallation gave it.
    UninstallRun(const InstallPlan& plan, const InstallPlan& manifest, const InstallOptions& options,
                 bool registered, UninstallPrompts& prompts, UninstallProgress& progress);

    // False when the user declines.
    bool UninstallWithProgress();
    void RemoveInstalledFiles();
    void RemoveShortcuts();
    // The file types.
    void RemoveRegistryEntries();
    // The directories, then the installation's record: the product's values
    // and the uninstall entry, the log, the uninstaller.
    void RemoveInstalledDirectories();
    // The product's values (the KEY lines) and the uninstall entry.
    void RemoveInstallationRecord();
    UninstallEnd End() const;

private:
    // The files the log names that the first pass left: the box for each,
    // then the next start or the record for those that stay.
    void SettleFilesLeft(const InstallTree& tree);
    // Asks for the deletion of the held files and of their folders below
    // the install directory (deepest first) at the next start.
    void HandHeldFilesToNextStart(const InstallTree& tree) const;
    // Deletes the files an install cut off left written of the next
    // start's deletions it took back (PRODUCT_TAKEN_BACK_LIST), or hands
    // them to the next start with the held files; those into left too,
    // relative to the install directory; the folders go with the folders.
    void FinishTakenBack(const InstallTree& tree, DynArray<Str>& left);
    // The folders above the install directory that the wizard made for it
    // (the log's FolderAboveEntry values), nearest first.
    void FoldersMadeAbove(DynArray<Str>& folders) const;
    bool RecordsFolderAbove(int level) const;

    DynArray<Str> heldFiles;
    bool filesKept = false;
    DynArray<Str> takenBackFolders;
    const InstallPlan& plan;
    const InstallPlan& manifest;
    const InstallOptions& options;
    bool registered;
    UninstallPrompts& prompts;
    UninstallProgress& progress;
};
