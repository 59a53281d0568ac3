#pragma once

#include "core/Str.h"
#include "install/InstallOptions.h"
#include "manifest/InstallPlan.h"

// The uninstaller's questions to the user.
class UninstallPrompts {
public:
    virtual ~UninstallPrompts() = default;
    // The Yes/No question before anything is removed; true for Yes.
    virtual bool ConfirmUninstall() = 0;
    // Offers to delete the files still in the folders the install created
    // (the log's DIR values) once the logged files are gone, never one the
    // log names (ScanLeftoverFiles lists and deletes them).
    virtual void OfferLeftoverFiles(const Str& installDir, const InstallPlan& log) = 0;
};

// The uninstaller's progress page: one tick for each of the four removal
// steps.
class UninstallProgress {
public:
    virtual ~UninstallProgress() = default;
    virtual void StepDone() = 0;
    // After the fourth step: waits until the user closes the page.
    virtual void Finish() = 0;
};

enum class Installation { Found, NotInstalled, LogMissing };

// Finds what to remove: the install directory and the menu folder from the
// product's PATH and MENU values into options, the installation log below
// that directory into plan. Without a PATH value the install directory is
// ownDir, the uninstaller's own folder, when the log stands there (an
// uninstall cut off after the values went, an install cut off before it
// wrote them). NotInstalled when neither gives one, LogMissing when the log
// cannot be opened.
Installation FindInstallation(InstallPlan& plan, InstallOptions& options, const Str& ownDir);

// The uninstall run, in four steps, ticking the progress page after each.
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
    UninstallRun(const InstallPlan& plan, const InstallPlan& manifest, const InstallOptions& options,
                 UninstallPrompts& prompts, UninstallProgress& progress);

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

private:
    const InstallPlan& plan;
    const InstallPlan& manifest;
    const InstallOptions& options;
    UninstallPrompts& prompts;
    UninstallProgress& progress;
};
