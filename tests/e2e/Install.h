#pragma once

#include <map>
#include <string>
#include <vector>

#include "install/InstallOptions.h"
#include "tests/e2e/Scenario.h"

// Steps that the install and uninstall scenarios share.
namespace scenario {

// The sample product's source tree (KIT_SAMPLE_PRODUCT, its files/ folder)
// as a Windows path; empty when there is none.
std::string SampleProduct();

// The bytes of each size group of the embedded manifest (KIT_SOURCE_MANIFEST)
// as the wizard measures them on the CD folder cdDir, into sizes; false
// when the manifest cannot be read.
bool MeasureSizes(const std::string& cdDir, InstallOptions& sizes);

// The texts of the boxes that end an install and that open an uninstall.
constexpr char InstallSucceeded[] = "Installation completed with success.\n\n  Have fun with da Quorvex...";
constexpr char InstallAborted[] = "Installation aborted. The Quorvex has not been properly installed...";
constexpr char ConfirmUninstall[] = "Do you really want to uninstall Quorvex ?";

// The sentence the wizard adds to its questions about an existing folder
// that users who are not administrators can change, as the system reports
// the folder's permissions (Wine makes up one set for every folder, which
// lets its user change it); empty for a folder they cannot change.
constexpr char OpenFolder[] =
    " Users who are not administrators can change the files in it, and so the Quorvex installed there.";
std::string OpenFolderSentence(const std::string& dir);

// The question of an existing install directory, "dir already exist.
// Install here anyway ?", with the versions' sentence of the installation
// in it (empty when there is none) and the open folder's sentence where the
// folder reads open.
std::string ExistingFolderQuestion(const std::string& dir, const std::string& versions = "");

// The component choices of the components page, by component index.
struct Choice {
    bool media = false;
    bool database = true;
    bool realTime = true;
    bool mpeg = true;
};
constexpr Choice Everything = {true, true, true, true};
constexpr Choice NothingOptional = {false, false, false, false};

// Drives the wizard from its first page to the summary with these options,
// answering Yes when movesInstallation to the question before an install
// into another folder than the installed one. Fails the test (and returns
// false) when any page or box is not as expected on the way.
bool WizardToSummary(SetupRun& run, const std::string& installDir, const std::string& menuFolder,
                     const Choice& choice, bool movesInstallation = false);

// On the components page: sets the four boxes to the choice and goes on,
// answering the note about the database without the media files.
void ChooseComponents(SetupRun& run, const Choice& choice);

// Presses a link of the launcher (INSTALL, QUIT) as the mouse does: the
// release over it clicks.
void ClickLauncherLink(HWND link);

// Answers the box that ends the install with OK and waits for the end of
// Setup, expecting exit code 0; the box's text ("<no final box>" when none
// came), and its caption in *caption when asked.
std::string AnswerFinalBox(SetupRun& run, std::string* caption = nullptr);

// Replaces the manifest embedded in a copy of Setup.exe.
bool ReplaceManifest(const std::string& exe, const std::string& manifest);

// Adds a packed member BIG.DAT of size bytes (compressible, but not
// trivially) to the CD folder's Setup.pak, beside the sample's own packed
// files, and a FILE line for it to the manifest of the CD's Setup.exe, after
// Editor.exe. Its bytes, for the caller's checks; empty when the CD could
// not be changed (the test has failed then).
std::string AddLargePackedMember(const std::string& cdDir, size_t size);

// Answers Yes to the question of an uninstaller just started and waits
// until its box has gone.
void ConfirmUninstallWithYes(SetupRun& run);

// The uninstaller's Retry/Cancel box for a file the log names that is still
// there after its deletion.
std::string CannotDelete(const std::string& path);

// Runs an uninstaller just started to its end: Yes, the leftover-files
// dialog (answered with leftoverButton when it shows up, its list into
// leftovers) and Quit; the process must end with exit code 0.
void UninstallToTheEnd(SetupRun& run, std::vector<std::wstring>& leftovers, int leftoverButton, DWORD deadlineMs);

// What an install can change on the machine: the product's, the uninstall
// list's, the file types' and the shell folders' registry trees (as
// "key|value" to data), and the files of the scratch folders (those below
// cdDir left out), the Start Menu and desktop folders and the Windows
// directory (where the self-removal batch goes). The rest of the drive is the
// system's.
struct MachineState {
    std::map<std::string, std::string> registry;
    std::vector<std::string> files;
};
MachineState Snapshot(const std::string& cdDir);
// Fails the test for every file or registry entry added, changed or gone.
void ExpectSameMachine(const MachineState& before, const MachineState& after);

// Every file below dir with its bytes, by path below dir.
std::map<std::string, std::string> FileContents(const std::string& dir);

// The uninstall as the list of installed software starts it: the entry's
// command, up to the end of the self-removal, no leftover files offered;
// then dir is gone and the machine is as before (taken with cdDir).
void UninstallByTheEntryToACleanMachine(const std::string& dir, const MachineState& before,
                                        const std::string& cdDir);

// The per-user shell folders, as the registry names them.
std::string ProgramsFolder();
std::string DesktopFolder();

}  // namespace scenario
