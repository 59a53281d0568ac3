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
    // (the log's DIR values) once the logged files are gone
    // (ScanLeftoverFiles lists and deletes them).
    virtual void OfferLeftoverFiles(const Str& installDir, const DynArray<Str>& createdDirectories) = 0;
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
// that directory into plan. NotInstalled without a PATH value, LogMissing
// when the log cannot be opened.
Installation FindInstallation(InstallPlan& plan, InstallOptions& options);

// The uninstall run, in four steps, ticking the progress page after each.
// The log is outside input: entries that would reach outside the install
// directory or the shortcut folders, by their text or through a link, are
// passed over, never deleted. The log and the uninstaller go last, in the
// fourth step before the directories, so that a run cut short can be
// started again and finish.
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
    void RemoveRegistryEntries();
    void RemoveInstalledDirectories();

private:
    const InstallPlan& plan;
    const InstallPlan& manifest;
    const InstallOptions& options;
    UninstallPrompts& prompts;
    UninstallProgress& progress;
};
