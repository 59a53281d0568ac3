// Setup run again over an earlier installation: a run that fails or is
// cancelled leaves the earlier installation as it was, the Start Menu
// folders of both runs are uninstalled, and the log is never skipped, a
// full disk included. Each scenario ends with the uninstall entry's command
// and a machine as it was before the first install.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "core/Product.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

const char uninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex";

// The Retry/Cancel box of a problem, answered with button; its text.
std::string AnswerError(SetupRun& run, int button)
{
    robot::MessageBoxView box;
    if (!run.Box(box, 120000))
        return "<no box>";
    EXPECT_EQ("Error", box.caption);
    EXPECT_EQ((std::vector<std::string>{"&Retry", "Cancel"}), box.buttons);
    robot::Answer(box, button);
    robot::WaitGone(box.window);
    return box.text;
}

// The box of a destination a program holds open. Wine's Restart Manager
// names no program, so the box asks for the product's own.
std::string HeldText(const std::string& path)
{
    return "Cannot create " + path + "... If the Quorvex is running, please close it and press Retry.";
}

// From the Start Menu folder page to the end of the install: the folder,
// the choice, the summary's Next; the final box's text, or the page that
// did not come.
std::string MenuFolderToTheEnd(SetupRun& run, const std::string& menuFolder, const Choice& choice)
{
    run.Type(IDC_FOLDER_TEXT, menuFolder);
    run.Next();
    if (KindOf(run.Page()) != PageKind::Components)
        return "<no components page>";
    ChooseComponents(run, choice);
    if (KindOf(run.Page()) != PageKind::Summary)
        return "<no summary page>";
    run.Next();
    return AnswerFinalBox(run);
}

class OverInstall : public SampleCdTest {
protected:
    void SetUp() override
    {
        SampleCdTest::SetUp();
        if (Stopped())
            return;
        before = Snapshot(cd.Path());
    }
    void TearDown() override
    {
        ClearProductRegistry();
        for (const char* m : {menu, otherMenu})
            RemoveTree(ProgramsFolder() + "\\" + m);
        RemoveTree(ProgramsFolder() + "\\Brenlo Over");
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }

    std::string Dir() const { return target.File("Quorvex"); }

    // A whole run of the wizard from cdDir; the final box's text.
    std::string Install(const std::string& dir, const std::string& menuFolder, const Choice& choice)
    {
        SetupRun run(cd.Path());
        if (!WizardToSummary(run, dir, menuFolder, choice))
            return "<wizard>";
        run.Next();
        return AnswerFinalBox(run);
    }

    // The uninstall as the list of installed software starts it: the
    // entry's command, up to the end of the self-removal; then the machine
    // must be as before the first install.
    void UninstallByTheEntryToACleanMachine(const std::string& dir)
    {
        scenario::UninstallByTheEntryToACleanMachine(dir, before, cd.Path());
    }

    // Setup again over the installation in Dir(), all but the optional
    // components, while the test holds the file at path open so that no
    // other may write, rename or delete it: the run's first box, answered
    // by none, once the file is let go; the log as it stood at the box
    // into *log when asked. False when no box came.
    bool FirstBoxWhileHeld(SetupRun& run, const std::string& path, robot::MessageBoxView& box,
                           std::string* log = nullptr)
    {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file) << path;
        if (file == INVALID_HANDLE_VALUE)
            return false;
        bool asked = WizardToSummary(run, Dir(), menu, NothingOptional);
        if (asked) {
            run.Next();
            asked = run.Box(box, 120000);
        }
        if (log != nullptr)
            *log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
        CloseHandle(file);
        return asked;
    }

    const char* menu = "Quorvex Over";
    const char* otherMenu = "Brenlo Over\\Quorvex";
    ScratchDir target{"target"};
    MachineState before;
};

}  // namespace

// A file of the earlier installation that a program holds open (without
// leave to delete or rename it) cannot be replaced: Cancel on its question
// puts back everything the run had replaced by then, the earlier log and
// uninstaller included, and the entry names that uninstaller again.
TEST_F(OverInstall, SameFolderStoppedByAFileThatCannotBeReplacedCancelKeepsTheEarlierOne)
{
    ASSERT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional));
    MachineState earlier = Snapshot(cd.Path());
    std::map<std::string, std::string> earlierFiles = FileContents(Dir());
    ASSERT_EQ(1u, earlierFiles.count("Test\\Sounds\\SWEEP.WAV"));

    std::string held = Dir() + "\\Test\\Sounds\\SWEEP.WAV";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
        run.Next();
        EXPECT_EQ(HeldText(held), AnswerError(run, IDCANCEL));
        EXPECT_EQ(InstallAborted, AnswerFinalBox(run));
    }
    CloseHandle(file);

    // Byte for byte: the files the run had replaced before it stopped, the
    // log and the uninstaller are the earlier installation's again, and
    // nothing of the run stands beside them.
    std::map<std::string, std::string> now = FileContents(Dir());
    EXPECT_EQ(earlierFiles.size(), now.size());
    for (const auto& f : earlierFiles) {
        auto found = now.find(f.first);
        EXPECT_TRUE(found != now.end() && found->second == f.second) << f.first;
    }
    ExpectSameMachine(earlier, Snapshot(cd.Path()));
    EXPECT_EQ("\"" + Dir() + "\\" PRODUCT_UNINSTALL_EXE "\"",
              RegistryValue(HKEY_LOCAL_MACHINE, uninstallEntry, "UninstallString"));

    UninstallByTheEntryToACleanMachine(Dir());
}

// Retry once the program has let the file go replaces it, and the run
// ends as one that met no problem.
TEST_F(OverInstall, AFileAProgramHoldsSaysSoAndRetryOnceItIsClosedReplacesIt)
{
    ASSERT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional));
    std::string held = Dir() + "\\QUORVEX.HTM";
    std::string shipped = ReadFile(held);
    ASSERT_TRUE(WriteFile(held, "changed by the user"));
    {
        SetupRun run(cd.Path());
        robot::MessageBoxView box;
        ASSERT_TRUE(FirstBoxWhileHeld(run, held, box));
        EXPECT_EQ(HeldText(held), box.text);
        robot::Answer(box, IDRETRY);
        robot::WaitGone(box.window);
        EXPECT_EQ(InstallSucceeded, AnswerFinalBox(run));
    }
    EXPECT_EQ(shipped, ReadFile(held));
    for (const std::string& f : ListFiles(Dir()))
        EXPECT_EQ(std::string::npos, f.find(PRODUCT_KEPT_SUFFIX)) << f;

    UninstallByTheEntryToACleanMachine(Dir());
}

namespace {

// The names below dir that hold the kept suffix.
std::vector<std::string> KeptNames(const std::string& dir)
{
    std::vector<std::string> kept;
    for (const std::string& f : ListFiles(dir))
        if (f.find(PRODUCT_KEPT_SUFFIX) != std::string::npos)
            kept.push_back(f);
    return kept;
}

}  // namespace

// A product file the user marked read-only (or hidden, or system) is still
// the product's: each run over it keeps it aside and discards it with its
// attributes cleared, so that no run after it finds anything in its way.
TEST_F(OverInstall, AReadOnlyFileThenSetupTwiceOverTheSameFolder)
{
    ASSERT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional));
    const std::string readOnly = Dir() + "\\Test\\Sounds\\SWEEP.WAV";
    const std::string system = Dir() + "\\Test\\Sounds\\BEEP.WAV";
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(SetFileAttributesA(system.c_str(),
                                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        EXPECT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional)) << "run " << run;
        EXPECT_EQ(std::vector<std::string>{}, KeptNames(Dir())) << "run " << run;
    }
    UninstallByTheEntryToACleanMachine(Dir());
}

// A file an earlier run left under a kept name (cut off before it put the
// file back or discarded it, or held by a program then) is ours: the next
// run names it in its log and clears it, read-only or not, before it needs
// the name. One it cannot clear (held open) is the file its question
// names, and Retry goes on once it is let go.
TEST_F(OverInstall, KeptFilesLeftByAnEarlierRunThenSetupAgain)
{
    ASSERT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional));
    const std::string readOnly = Dir() + "\\" + product::EngineFile + PRODUCT_KEPT_SUFFIX;
    const std::string held = Dir() + "\\QUORVEX.HTM" PRODUCT_KEPT_SUFFIX;
    const std::string engine = ReadFile(Dir() + "\\" + product::EngineFile);
    ASSERT_TRUE(WriteFile(readOnly, "left by a run cut off"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFile(held, "left by a run cut off"));
    {
        SetupRun run(cd.Path());
        robot::MessageBoxView box;
        std::string log;
        ASSERT_TRUE(FirstBoxWhileHeld(run, held, box, &log));
        EXPECT_EQ(0u, box.text.find("Cannot create " + held + "...")) << box.text;
        // The engine's kept name holds the engine now, kept aside by this
        // run.
        EXPECT_EQ(engine, ReadFile(readOnly));
        for (const std::string& name : {readOnly, held}) {
            std::string line = "\r\nFILE=" + name.substr(Dir().size() + 1) + "\r\n";
            EXPECT_NE(std::string::npos, log.find(line)) << name;
        }
        robot::Answer(box, IDRETRY);
        robot::WaitGone(box.window);
        EXPECT_EQ(InstallSucceeded, AnswerFinalBox(run));
    }
    EXPECT_EQ(std::vector<std::string>{}, KeptNames(Dir()));
    UninstallByTheEntryToACleanMachine(Dir());
}

// The earlier run's shortcuts stay in its folder, and the log says so: the
// uninstall removes both folders' shortcuts and both folders.
TEST_F(OverInstall, AnotherStartMenuFolderUninstallLeavesNoShortcutInEither)
{
    ASSERT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional));
    std::vector<std::string> earlierLinks = ListFiles(ProgramsFolder() + "\\" + menu);
    ASSERT_EQ(4u, earlierLinks.size());
    ASSERT_EQ(InstallSucceeded, Install(Dir(), otherMenu, NothingOptional));
    EXPECT_EQ(earlierLinks, ListFiles(ProgramsFolder() + "\\" + menu));
    EXPECT_EQ(earlierLinks, ListFiles(ProgramsFolder() + "\\" + otherMenu));
    // Nothing kept aside outlives a run that succeeded.
    for (const std::string& f : ListFiles(Dir()))
        EXPECT_EQ(std::string::npos, f.find(PRODUCT_KEPT_SUFFIX)) << f;

    UninstallByTheEntryToACleanMachine(Dir());
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + menu));
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\Brenlo Over"));
}

// A product of empty files with long names on a drive of its own, filled but
// for the uninstaller and one page of the log: the files take no room, the
// log outgrows its page, and its next line cannot be written.
TEST_F(OverInstall, AFullDiskWhileTheLogIsWrittenAsksBeforeTheItemThenCancelOrRetry)
{
    const char* letter = getenv("KIT_FILL_DRIVE");
    if (letter == nullptr || letter[0] == 0)
        GTEST_SKIP() << "KIT_FILL_DRIVE names no drive to fill";
    const std::string drive = std::string(letter) + "\\";
    const std::string dir = drive + "Quorvex";
    const std::string logPath = dir + "\\" PRODUCT_UNINSTALL_LOG;
    const std::string filler = drive + "filler.bin";
    RemoveTree(dir);
    DeleteFileA(filler.c_str());

    // A product of files empty files with long names, and keys values of
    // its own beside the four the install writes; its FILE lines.
    ASSERT_TRUE(CreateDirectoryA(cd.File("Empty").c_str(), nullptr));
    auto product = [&](int files, int keys) {
        std::string manifest;
        std::vector<std::string> lines;
        for (int i = 0; i < files; ++i) {
            char name[80];
            snprintf(name, sizeof name, "Empty\\An empty file with a long name number %03d.txt", i);
            EXPECT_TRUE(WriteFile(cd.File(name), ""));
            lines.push_back(std::string("FILE=") + name);
            manifest += lines.back() + "\r\n";
        }
        for (const char* key : {"PATH", "MENU", "BPATH", "DBP0"})
            manifest += std::string("KEY=") + key + "\r\n";
        for (int i = 0; i < keys; ++i)
            manifest += "KEY=A value the product may write, number " + std::to_string(i) + "\r\n";
        EXPECT_TRUE(ReplaceManifest(cd.File(PRODUCT_SETUP_EXE), manifest));
        return lines;
    };

    const ULONGLONG page = 4096;
    // Leaves room for the uninstaller and one page: the log's first.
    auto fill = [&] {
        DeleteFileA(filler.c_str());
        ULARGE_INTEGER free = {};
        if (!GetDiskFreeSpaceExA(drive.c_str(), &free, nullptr, nullptr))
            return false;
        ULONGLONG uninstaller = ReadFile(cd.File(PRODUCT_SETUP_EXE)).size();
        ULONGLONG needed = (uninstaller + page - 1) / page * page + page;
        if (free.QuadPart < needed)
            return false;
        return WriteFile(filler, std::string(static_cast<size_t>(free.QuadPart - needed), 'f'));
    };

    // The log outgrows its page in the copy's FILE lines, or in the KEY
    // lines after the copy, before any value is written.
    const struct {
        int files;
        int keys;
        int answer;
    } cases[] = {{120, 0, IDCANCEL}, {10, 100, IDCANCEL}, {120, 0, IDRETRY}};
    std::vector<std::string> fileLines;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.keys) + " keys");
        fileLines = product(c.files, c.keys);
        ASSERT_TRUE(fill()) << "the uninstaller and a page do not fit on " << drive;
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToSummary(run, dir, menu, NothingOptional));
        run.Next();
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box, 120000));
        EXPECT_EQ("Error writing " + logPath + "...", box.text);
        // Every file made has its line whole in the log; the item of the
        // line that did not go is not made.
        std::string log = ReadFile(logPath);
        size_t whole = 0;
        for (const std::string& line : fileLines)
            whole += log.find(line + "\r\n") != std::string::npos ? 1 : 0;
        EXPECT_EQ(whole, ListFiles(dir + "\\Empty").size());
        if (c.keys == 0) {
            EXPECT_GT(whole, 0u);
            EXPECT_LT(whole, fileLines.size());
        } else {
            EXPECT_EQ(fileLines.size(), whole);
            EXPECT_EQ("<missing>", RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
        }
        if (c.answer == IDRETRY) {
            ASSERT_TRUE(DeleteFileA(filler.c_str()));
        }
        robot::Answer(box, c.answer);
        robot::WaitGone(box.window);
        if (c.answer == IDCANCEL) {
            EXPECT_EQ(InstallAborted, AnswerFinalBox(run));
            EXPECT_EQ(std::vector<std::string>{"filler.bin"}, ListFiles(drive));
            ExpectSameMachine(before, Snapshot(cd.Path()));
            continue;
        }
        EXPECT_EQ(InstallSucceeded, AnswerFinalBox(run));
    }
    // The line written again after Retry stands once and whole.
    std::string expected = "; Brenlo Setup LOG file\r\n; Please do not edit or delete this file...\r\n\r\n"
                           "DIR=.\r\nDIR=Empty\r\nDIR=MIDI mappings\r\n";
    for (const std::string& line : fileLines)
        expected += line + "\r\n";
    expected += std::string(product::MidiMappingsLogLine) + "\r\nKEY=PATH\r\nKEY=MENU\r\nKEY=BPATH\r\nKEY=DBP0\r\n";
    expected += std::string("MENU=") + menu + "\r\n";
    EXPECT_EQ(expected, ReadFile(logPath));

    UninstallByTheEntryToACleanMachine(dir);
    EXPECT_TRUE(ListFiles(drive).empty());
}

// Installed in one folder, Setup into another asks first: No stays on the
// page with nothing changed, Yes uninstalls the installation there is, by
// the uninstaller's own run, and installs into the new folder alone.
TEST_F(OverInstall, IntoAnotherFolderAsksNoStaysOnThePageYesMovesTheInstallation)
{
    const std::string first = target.File("Quorvex A");
    const std::string second = target.File("Quorvex B");
    ASSERT_EQ(InstallSucceeded, Install(first, menu, NothingOptional));
    MachineState installed = Snapshot(cd.Path());

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    for (int answer : {IDNO, IDYES}) {
        run.Type(IDC_FOLDER_TEXT, second);
        run.Next();
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box));
        EXPECT_EQ("Move installation", box.caption);
        EXPECT_EQ("Quorvex is already installed in " + first +
                      ".\nIt will be uninstalled now, before it is installed here. Install here anyway ?",
                  box.text);
        EXPECT_EQ((std::vector<std::string>{"&Yes", "&No"}), box.buttons);
        robot::Answer(box, answer);
        robot::WaitGone(box.window);
        if (answer == IDNO) {
            ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
            EXPECT_FALSE(Exists(second));
            ExpectSameMachine(installed, Snapshot(cd.Path()));
        }
    }
    // Uninstalled before the wizard goes on, and before it makes anything
    // for the new folder.
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry));
    EXPECT_EQ(InstallSucceeded, MenuFolderToTheEnd(run, menu, NothingOptional));

    EXPECT_FALSE(Exists(first));
    EXPECT_EQ(second, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    EXPECT_EQ("\"" + second + "\\" PRODUCT_UNINSTALL_EXE "\"",
              RegistryValue(HKEY_LOCAL_MACHINE, uninstallEntry, "UninstallString"));
    UninstallByTheEntryToACleanMachine(second);
}

// The same move while a program holds a file of the installation: the
// uninstall's end is the restart message, and the next start gets the
// held file, the log and the folder, in that order, as the uninstaller
// asks for them on its own; the install into the new folder goes on.
TEST_F(OverInstall, AMoveWhoseUninstallMeetsAHeldFileSaysRestartAndHandsTheFolderToTheNextStart)
{
    const std::string first = target.File("Quorvex A");
    const std::string second = target.File("Quorvex B");
    ASSERT_EQ(InstallSucceeded, Install(first, menu, NothingOptional));
    const std::string held = first + "\\QUORVEX.HTM";
    const std::string log = first + "\\" PRODUCT_UNINSTALL_LOG;
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToInstallDir(run));
        run.Type(IDC_FOLDER_TEXT, second);
        run.Next();
        EXPECT_EQ(0u, run.AnswerBox(IDYES).find("Quorvex is already installed in " + first));
        EXPECT_EQ("Cannot delete " + held + "... If the Quorvex is running, please close it and press Retry.",
                  run.AnswerBox(IDCANCEL));
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box, 60000));
        EXPECT_EQ("Move installation", box.caption);
        EXPECT_EQ("Some files were in use. Restart your computer to finish the uninstallation...", box.text);
        robot::Answer(box, IDOK);
        robot::WaitGone(box.window);
        ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
        EXPECT_EQ(InstallSucceeded, MenuFolderToTheEnd(run, menu, NothingOptional));
    }
    CloseHandle(file);

    EXPECT_EQ((std::vector<std::string>{"QUORVEX.HTM", PRODUCT_UNINSTALL_LOG}), ListFiles(first));
    std::string pending = PendingRemovals();
    size_t heldAt = pending.find("\\??\\" + held + "||");
    size_t logAt = pending.find("\\??\\" + log + "||");
    size_t dirAt = pending.find("\\??\\" + first + "||");
    EXPECT_NE(std::string::npos, heldAt) << pending;
    EXPECT_LT(heldAt, logAt) << pending;
    EXPECT_LT(logAt, dirAt) << pending;
    EXPECT_NE(std::string::npos, dirAt) << pending;
    EXPECT_EQ(second, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));

    // The next start's deletions, in their order, now that nothing holds
    // the file: then the new installation's uninstall leaves the machine
    // as before the first install.
    for (const std::string& path : {held, log})
        EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
    EXPECT_TRUE(RemoveDirectoryA(first.c_str())) << ListFiles(first).size() << " files left";
    UninstallByTheEntryToACleanMachine(second);
}

// An older Setup wrote no MENU records, and the MENU value can be gone
// (a cleaner, a damaged registry): Setup again over such an installation
// records its shortcuts in the folder the wizard offers when it finds
// none, where they are, and the uninstall removes them there.
TEST_F(OverInstall, AnOlderLogsShortcutsWithoutTheMenuValueAreRecordedInTheDefaultFolder)
{
    const std::string defaultMenu = ProgramsFolder() + "\\" PRODUCT_DEFAULT_MENU_FOLDER;
    ASSERT_FALSE(Exists(defaultMenu));
    struct Gone {
        ~Gone() { RemoveTree(path); }
        std::string path;
    } gone{defaultMenu};
    ASSERT_EQ(InstallSucceeded, Install(Dir(), PRODUCT_DEFAULT_MENU_FOLDER, NothingOptional));
    const std::string logPath = Dir() + "\\" PRODUCT_UNINSTALL_LOG;
    std::string log = ReadFile(logPath);
    for (size_t at; (at = log.find("MENU=")) != std::string::npos;)
        log.erase(at, log.find("\r\n", at) + 2 - at);
    ASSERT_TRUE(WriteFile(logPath, log));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, product::RegistryKey, 0, KEY_SET_VALUE, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "MENU"));
    RegCloseKey(key);

    ASSERT_EQ(InstallSucceeded, Install(Dir(), menu, NothingOptional));
    std::string again = ReadFile(logPath);
    EXPECT_NE(std::string::npos, again.find("MENU=" PRODUCT_DEFAULT_MENU_FOLDER "\r\nLINK=")) << again;
    EXPECT_EQ(std::string::npos, again.find("MENU=\r\n")) << again;

    UninstallByTheEntryToACleanMachine(Dir());
    EXPECT_FALSE(Exists(defaultMenu));
}
