#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Product.h"
#include "setup/resources/Resource.h"
#include "tests/e2e/Robot.h"

// What the end-to-end scenarios share: a CD folder and an install directory
// of their own, a clean product key, and the wizard's pages told apart by
// their controls.
namespace scenario {

// The sample CD folder that the build laid out (environment variable
// KIT_SAMPLE_CD, a host or Windows path), as a Windows path; empty when
// there is none.
std::string SampleCd();
// An environment variable's path (host or Windows) as a Windows path.
std::string WindowsPathFromEnvironment(const char* name);
// Why the sample CD folder (and, with product, the sample product's source
// tree) cannot serve a scenario; empty when it can. A fixture skips with
// this reason: the sample is laid out by `make sample-cd`.
std::string MissingSample(bool product = true);

// A committed expectation of tests/e2e/golden, its bytes as they are.
std::string Golden(const std::string& name);
// A golden list: one entry a line, in order.
std::vector<std::string> GoldenLines(const std::string& name);

// A fresh folder below C:\kit-e2e, removed with everything in it (and empty
// parents) when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path; }
    std::string File(const std::string& relative) const { return path + "\\" + relative; }

private:
    std::string path;
};

bool CopyTree(const std::string& from, const std::string& to);
// A copy of the sample CD in to, with the Setup.exe of this build in it.
bool CopySampleCd(const std::string& to);
bool RemoveTree(const std::string& path);
bool Exists(const std::string& path);
// Where the uninstaller writes its self-removal batch.
std::string BatchPath();
bool IsDirectory(const std::string& path);
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
// Every file below root, as relative paths, sorted.
std::vector<std::string> ListFiles(const std::string& root);

// The lines of an installation log (CR LF kept) that record folders
// ("DIR=..."), or with dirLines false all the others.
std::string LogLines(const std::string& log, bool dirLines);

// Removes everything an install of the product can leave in the registry:
// the product's and the maker's keys, the file types and the uninstall
// entry.
void ClearProductRegistry();
// A string value, or "<missing>".
std::string RegistryValue(HKEY root, const std::string& key, const std::string& name);
// A REG_DWORD value, or -1.
long long RegistryNumber(HKEY root, const std::string& key, const std::string& name);
bool RegistryKeyExists(HKEY root, const std::string& key);
// The file operations pending for the system's next start, each path in
// its "\\??\\" form, every NUL written as "|".
std::string PendingRemovals();
void SetRegistryValue(HKEY root, const std::string& key, const std::string& name, const std::string& value);

// The product's entry in the list of installed software, under
// HKEY_LOCAL_MACHINE.
constexpr char UninstallEntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex";
// The program the entry's UninstallString starts, whether quoted (as this
// kit writes it) or not (as earlier kits did); "<missing>" without one.
std::string UninstallEntryProgram();

// Waits until every program that a scenario started or left behind has
// ended (robot::OtherPrograms), but those that a robot::Process object
// still holds: the scenario keeps them running on purpose. One that is
// still there when the wait is over fails the test, and is killed so that
// the next scenario finds none. Every scenario starts with this wait (a
// listener of the test program's), and so does every start of a program
// below, so that no program meets the end of the one before: a Setup that
// is still ending, its lock, its files, an uninstaller's self-removal batch
// (until its file is gone).
void WaitForOtherPrograms();
// Starts a program once the others have ended (WaitForOtherPrograms); as
// robot::Process::Start.
robot::Process StartProgram(const std::string& exe, const std::string& workingDir = "",
                            const std::string& arguments = "");

// Starts the uninstall entry's command as the list of installed software
// does, once the others have ended: the command line as it stands.
robot::Process StartUninstallEntry();

// The uninstall page's Quit is the frame's Cancel button, relabelled.
constexpr int QuitButtonId = IDC_CANCEL;

enum class PageKind { Splash, Licence, InstallDir, MenuFolder, Components, Summary, Uninstall, Unknown };
const char* PageName(PageKind kind);

// A visible wizard frame ("Setup" or "Uninstall", with the three buttons) of
// process pid other than previous, waiting for it; null on time-out or when
// a message box shows up first.
HWND WaitPage(DWORD pid, HWND previous, const char* title = "Setup", DWORD timeoutMs = robot::DefaultTimeoutMs);
PageKind KindOf(HWND frame);

// A run of Setup.exe from a CD folder, with the robot's hands on it.
class SetupRun {
public:
    // Starts cdDir\Setup.exe (or another program name in the folder), once
    // the programs not held have ended (StartProgram).
    explicit SetupRun(const std::string& cdDir, const std::string& program = PRODUCT_SETUP_EXE);
    // A run that someone else started (the launcher).
    explicit SetupRun(robot::Process started) : process(std::move(started)) {}

    bool Started() const { return process.Started(); }
    DWORD Pid() const { return process.Id(); }
    robot::Process& Process() { return process; }

    // The page now shown (waiting for a new one after the last action).
    HWND Page(const char* title = "Setup");
    HWND Current() const { return page; }
    HWND Button(int id) const { return robot::Control(page, id); }
    HWND Control(int id) const { return robot::Control(page, id); }

    void Next() { robot::Click(Button(IDC_NEXT)); }
    void Back() { robot::Click(Button(IDC_BACK)); }
    void Cancel() { robot::Click(Button(IDC_CANCEL)); }
    // Types text into a control of the page.
    void Type(int id, const std::string& text) { robot::Type(Control(id), text); }

    // A message box of this process, with its text and caption read.
    bool Box(robot::MessageBoxView& box, DWORD timeoutMs = robot::DefaultTimeoutMs);
    // Waits for a box, checks nothing, answers it; its text for the caller.
    std::string AnswerBox(int buttonId);

    // Saves a screenshot as name (under KIT_SCREENSHOTS).
    void Screenshot(const std::string& name);
    bool WaitExit(DWORD& exitCode, DWORD timeoutMs = robot::DefaultTimeoutMs);

private:
    robot::Process process;
    HWND page = nullptr;
};

// Starts the wizard's run through the splash and licence pages (accepted)
// to the install-directory page; fails the test when a page is not as
// expected on the way.
bool WizardToInstallDir(SetupRun& run);

// The start that the install scenarios share: skipped, saying why, without
// the sample (MissingSample); a clean product key; a copy of the sample CD
// in a folder of its own, cd. A fixture's own SetUp calls this one first
// and stops when it skipped or failed.
class SampleCdTest : public ::testing::Test {
protected:
    explicit SampleCdTest(const char* cdName = "cd", bool needsProduct = true)
        : cd(cdName), needsProduct(needsProduct) {}
    void SetUp() override;
    bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

    ScratchDir cd;

private:
    bool needsProduct;
};

}  // namespace scenario
