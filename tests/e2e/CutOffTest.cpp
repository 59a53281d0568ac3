// Setup and the uninstaller cut off at chosen moments, each moment chosen by
// what the disk or the registry shows, never by time: a held read of the
// damaged-disc drive places a kill in the copy, and a breakpoint on a
// system function the program calls (tests/e2e/CallTrap.h) stops it at the
// call where the state first shows. After each, both ways back a user has
// end with a clean machine: Setup again into the same folder and then the
// uninstall, or the uninstaller again (the uninstall entry's command, or
// the program itself once the entry is gone). Files beside the install
// directory, in the Programs folder and on the desktop stay as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Product.h"
#include "tests/e2e/CallTrap.h"
#include "tests/e2e/FaultCd.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

const char uninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex";
const char productKey[] = "Software\\Brenlo\\Quorvex";
const char sentinel[] = "Cut-off sentinel.txt";
const char menu[] = "Brenlo Cut\\Quorvex";
// The shortcuts an install of nothing optional makes: the sample's LINK
// lines but the two videos'.
const char* const menuLinks[] = {"Quorvex Editor.lnk", "Quorvex Engine.lnk", "Uninstall Quorvex.lnk",
                                 "www.example.com.lnk"};
const char desktopLink[] = "Quorvex.lnk";

// Answers Yes to the uninstaller just started and waits until its four
// steps are done and Quit waits for the user.
void UninstallUpToQuit(SetupRun& run)
{
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    ASSERT_EQ(ConfirmUninstall, box.text);
    robot::Answer(box, IDYES);
    ASSERT_TRUE(robot::WaitFor(
        [&] {
            HWND page = WaitPage(run.Pid(), nullptr, "Uninstall", 0);
            return page != nullptr && robot::Enabled(robot::Control(page, QuitButtonId));
        },
        60000));
}

class CutOff;

// A moment: how the run is brought there and ended.
struct Moment {
    const char* name;
    std::function<void(CutOff&)> reach;
};

enum class WayBack { SetupAgain, UninstallerAgain };

struct Case {
    const Moment* moment;
    WayBack way;
};

class CutOff : public ::testing::TestWithParam<Case> {
public:
    void SetUp() override
    {
        std::string missing = MissingSample();
        if (missing.empty())
            missing = FaultCd::Missing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        Clean();
        ASSERT_TRUE(disc.Fill());
        ASSERT_TRUE(WriteFile(target.File(sentinel), "beside"));
        ASSERT_TRUE(WriteFile(ProgramsFolder() + "\\" + sentinel, "programs"));
        ASSERT_TRUE(WriteFile(DesktopFolder() + "\\" + sentinel, "desktop"));
        before = Snapshot(disc.Source());
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        EXPECT_TRUE(disc.Clear());
        Clean();
        DeleteFileA((ProgramsFolder() + "\\" + sentinel).c_str());
        DeleteFileA((DesktopFolder() + "\\" + sentinel).c_str());
    }

    std::string Dir() const { return target.File("Quorvex"); }
    std::string MenuDir() const { return ProgramsFolder() + "\\" + menu; }

    // How many of the install's shortcuts exist.
    int Shortcuts() const
    {
        int n = Exists(DesktopFolder() + "\\" + desktopLink) ? 1 : 0;
        for (const char* link : menuLinks)
            n += Exists(MenuDir() + "\\" + link) ? 1 : 0;
        return n;
    }

    // An installation in another folder, which an install into Dir()
    // uninstalls first.
    std::string EarlierDir() const { return target.File("Quorvex Earlier"); }

    // Setup from the disc through the wizard to its summary, uninstalling
    // the installation in the earlier folder on the way when there is one.
    std::unique_ptr<SetupRun> ToSummary(const std::string& dir)
    {
        bool moves = RegistryValue(HKEY_LOCAL_MACHINE, productKey, "PATH") == EarlierDir() &&
                     Exists(EarlierDir() + "\\" PRODUCT_UNINSTALL_LOG);
        auto run = std::make_unique<SetupRun>(disc.Path());
        EXPECT_TRUE(WizardToSummary(*run, dir, menu, NothingOptional, moves));
        return run;
    }
    std::unique_ptr<SetupRun> ToSummary() { return ToSummary(Dir()); }

    // A whole install of nothing optional into the earlier folder.
    void InstallEarlier()
    {
        std::unique_ptr<SetupRun> run = ToSummary(EarlierDir());
        if (HasFailure())
            return;
        run->Next();
        EXPECT_EQ(InstallSucceeded, AnswerFinalBox(*run));
    }

    // Setup into Dir() over the installation in the earlier folder, cut off
    // while it uninstalls that one, at the first call of DeleteFileA once
    // its engine is gone.
    void KillWhileTheEarlierGoes()
    {
        InstallEarlier();
        ASSERT_FALSE(HasFailure());
        SetupRun run(disc.Path());
        ASSERT_TRUE(WizardToInstallDir(run));
        run.Type(IDC_FOLDER_TEXT, Dir());
        run.Next();
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box));
        ASSERT_EQ("Move installation", box.caption);
        // The program holds still once the trap is on: the answer waits in
        // its queue until the trap lets it go on.
        CallTrap trap(run.Pid());
        ASSERT_TRUE(trap.Attached());
        robot::Answer(box, IDYES);
        std::string engine = EarlierDir() + "\\" + product::EngineFile;
        ASSERT_TRUE(trap.StopAt("kernel32.dll", "DeleteFileA", [&] { return !Exists(engine); }, 120000));
        ASSERT_TRUE(trap.Kill());
    }

    // A whole install of nothing optional.
    void Install()
    {
        std::unique_ptr<SetupRun> run = ToSummary();
        if (HasFailure())
            return;
        run->Next();
        EXPECT_EQ(InstallSucceeded, AnswerFinalBox(*run));
    }

    // Setup cut off in its install at the first call of module's function
    // at which ready() holds.
    void KillInstallAt(const char* module, const char* function, const std::function<bool()>& ready)
    {
        std::unique_ptr<SetupRun> run = ToSummary();
        ASSERT_FALSE(HasFailure());
        CallTrap trap(run->Pid());
        ASSERT_TRUE(trap.Attached());
        run->Next();
        ASSERT_TRUE(trap.StopAt(module, function, ready, 120000)) << function;
        ASSERT_TRUE(trap.Kill());
    }

    // Setup cut off while its copy waits for a read of the disc's file,
    // in the length bytes from offset on (to its end when length is 0),
    // once there shows: the held reads go on one at a time until it does.
    void KillInstallAtRead(const std::string& file, uint64_t offset, uint64_t length = 0,
                           const std::string& there = "")
    {
        std::unique_ptr<SetupRun> run = ToSummary();
        ASSERT_FALSE(HasFailure());
        size_t size = ReadFile(disc.SourceFile(file)).size();
        ASSERT_GT(size, offset) << file;
        ASSERT_TRUE(disc.Hold(file, offset, length != 0 ? length : size - offset));
        unsigned long holds = disc.ReadStatus().holds;
        run->Next();
        ASSERT_TRUE(disc.WaitHeld(holds, 60000)) << file;
        for (int step = 0; !there.empty() && !Exists(there); ++step) {
            ASSERT_LT(step, 64) << there << " never showed";
            holds = disc.ReadStatus().holds;
            ASSERT_TRUE(disc.Step());
            ASSERT_TRUE(disc.WaitHeld(holds, 60000)) << file;
        }
        run->Process().Kill();
        ASSERT_FALSE(run->Process().Running());
        ASSERT_TRUE(disc.Clear());
    }

    // How many files of the install directory stand under a kept name.
    int KeptFiles() const
    {
        int n = 0;
        const std::string suffix = PRODUCT_KEPT_SUFFIX;
        for (const std::string& f : ListFiles(Dir()))
            n += f.size() > suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0 ? 1 : 0;
        return n;
    }

    // Whether the log in place holds the records of a run over an earlier
    // installation: the earlier run's MENU line, then its own.
    bool LogHasItsOwnRecords() const
    {
        std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
        size_t first = log.find("\r\nMENU=");
        return first != std::string::npos && log.find("\r\nMENU=", first + 1) != std::string::npos;
    }

    // Setup again over the installation in Dir(), cut off at the first call
    // of module's function at which ready() holds.
    void KillOverItAt(const char* module, const char* function, const std::function<bool()>& ready)
    {
        Install();
        ASSERT_FALSE(HasFailure());
        KillInstallAt(module, function, ready);
    }

    // Setup again over the installation in Dir(), stopped by a file of it
    // that the test holds open, Cancel on its question, and cut off in the
    // undo at the first call of function at which ready(kept) holds, kept:
    // the files under a kept name at the Cancel.
    void KillOverItInCancelsUndo(const char* function, const std::function<bool(int)>& ready)
    {
        Install();
        ASSERT_FALSE(HasFailure());
        std::string held = Dir() + "\\Test\\Sounds\\SWEEP.WAV";
        HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        std::unique_ptr<SetupRun> run = ToSummary();
        bool stopped = false;
        if (!HasFailure()) {
            run->Next();
            robot::MessageBoxView box;
            EXPECT_TRUE(run->Box(box, 120000));
            EXPECT_NE(std::string::npos, box.text.find(held)) << box.text;
            CallTrap trap(run->Pid());
            EXPECT_TRUE(trap.Attached());
            int kept = KeptFiles();
            EXPECT_LT(3, kept);
            robot::Answer(box, IDCANCEL);
            stopped = trap.StopAt("kernel32.dll", function, [&] { return ready(kept); }, 120000) && trap.Kill();
        }
        CloseHandle(file);
        ASSERT_TRUE(stopped);
    }

    // The installed uninstaller cut off at the first call of module's
    // function at which ready() holds, after Yes.
    void KillUninstallAt(const char* module, const char* function, const std::function<bool()>& ready)
    {
        Install();
        ASSERT_FALSE(HasFailure());
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box));
        ASSERT_EQ(ConfirmUninstall, box.text);
        CallTrap trap(run.Pid());
        ASSERT_TRUE(trap.Attached());
        robot::Answer(box, IDYES);
        ASSERT_TRUE(trap.StopAt(module, function, ready, 120000)) << function;
        ASSERT_TRUE(trap.Kill());
    }

    // Runs an uninstaller to its end, deleting the leftover files it
    // offers; their count is kept.
    void UninstallThrough(SetupRun& run)
    {
        std::vector<std::wstring> leftovers;
        UninstallToTheEnd(run, leftovers, IDYES, 60000);
        leftoversOffered += static_cast<int>(leftovers.size());
    }

    // What the cut-off run left, for the closing note.
    std::string Left() const
    {
        std::string left;
        std::vector<std::string> files = ListFiles(Dir());
        left += std::to_string(files.size()) + " files in the install directory";
        if (Exists(Dir() + "\\" PRODUCT_UNINSTALL_PARTIAL))
            left += " (" PRODUCT_UNINSTALL_PARTIAL ")";
        std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
        if (!log.empty()) {
            int lines[3] = {};
            const char* kinds[3] = {"\r\nFILE=", "\r\nEXT=", "\r\nLINK="};
            for (int k = 0; k < 3; ++k)
                for (size_t at = log.find(kinds[k]); at != std::string::npos; at = log.find(kinds[k], at + 1))
                    ++lines[k];
            left += ", log of " + std::to_string(lines[0]) + " FILE, " + std::to_string(lines[1]) + " EXT, " +
                    std::to_string(lines[2]) + " LINK lines";
        }
        if (Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE))
            left += ", uninstaller";
        if (RegistryValue(HKEY_LOCAL_MACHINE, productKey, "PATH") != "<missing>")
            left += ", PATH";
        if (RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry))
            left += ", uninstall entry";
        int types = 0;
        for (const char* ext : {".EDI", ".KYB", ".ALZ", ".BLZ", ".M3D", ".PAL", ".SET", ".QMM"})
            types += RegistryKeyExists(HKEY_CLASSES_ROOT, ext) ? 1 : 0;
        left += ", " + std::to_string(types) + " file types";
        if (IsDirectory(MenuDir()))
            left += ", menu folder";
        left += ", " + std::to_string(Shortcuts()) + " shortcuts";
        return left;
    }

    void WayBackSetupAgain()
    {
        Install();
        ASSERT_FALSE(HasFailure());
        // An uninstall that reached its self-removal left the uninstaller
        // and the folder to the next start: the new install takes that back.
        for (const std::string& path : {Dir() + "\\" PRODUCT_UNINSTALL_EXE, Dir()})
            EXPECT_EQ(std::string::npos, PendingRemovals().find("\\??\\" + path + "||")) << path;
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        UninstallThrough(run);
    }

    // The entry's command while there is an entry; the program in the
    // install directory once it is gone.
    void WayBackUninstallerAgain()
    {
        std::string command = UninstallEntryProgram();
        if (command == "<missing>")
            command = Dir() + "\\" PRODUCT_UNINSTALL_EXE;
        if (!Exists(command)) {
            // Before the entry nothing outside the install directory is
            // made, and the log and the partial uninstaller are all the
            // directory holds beside the wizard's empty directories (and
            // the next start's deletions it took back there, written
            // down for the next run): the user deletes the folder.
            std::cout << "no uninstaller to run: the install directory is all there is\n";
            for (const std::string& f : ListFiles(Dir()))
                EXPECT_TRUE(f == PRODUCT_UNINSTALL_LOG || f == PRODUCT_UNINSTALL_PARTIAL ||
                            f == PRODUCT_TAKEN_BACK_LIST)
                    << f;
            ExpectSameMachineBut(Dir());
            RemoveTree(Dir());
            return;
        }
        size_t slash = command.rfind('\\');
        SetupRun run(command.substr(0, slash), command.substr(slash + 1));
        UninstallThrough(run);
    }

    // Nothing changed on the machine but below dir.
    void ExpectSameMachineBut(const std::string& dir)
    {
        MachineState now = Snapshot(disc.Source());
        std::vector<std::string> files;
        for (const std::string& f : now.files)
            if (_strnicmp(f.c_str(), dir.c_str(), dir.size()) != 0)
                files.push_back(f);
        now.files = files;
        ExpectSameMachine(before, now);
    }

    void ExpectCleanMachine()
    {
        EXPECT_TRUE(robot::WaitFor(
            [&] { return !Exists(Dir()) && !Exists(EarlierDir()) && !Exists(BatchPath()); }, 30000))
            << "left in the install directory: " << ListFiles(Dir()).size() << " files";
        EXPECT_EQ(0, leftoversOffered) << "the uninstaller offered files the log did not name";
        ExpectSameMachine(before, Snapshot(disc.Source()));
        EXPECT_EQ("beside", ReadFile(target.File(sentinel)));
        EXPECT_EQ("programs", ReadFile(ProgramsFolder() + "\\" + sentinel));
        EXPECT_EQ("desktop", ReadFile(DesktopFolder() + "\\" + sentinel));
    }

    FaultCd disc;

private:
    void Clean()
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\Brenlo Cut");
        DeleteFileA((DesktopFolder() + "\\" + desktopLink).c_str());
    }

    ScratchDir target{"target"};
    MachineState before;
    int leftoversOffered = 0;
};

bool HasClass(const char* key)
{
    return RegistryKeyExists(HKEY_CLASSES_ROOT, key);
}

const Moment moments[] = {
    // Setup, from the log's creation to its final box.
    {"SetupInTheUninstallersCopy",
     [](CutOff& t) { t.KillInstallAtRead(PRODUCT_SETUP_EXE, 4096, 0, t.Dir() + "\\" PRODUCT_UNINSTALL_PARTIAL); }},
    {"SetupInThePlainFilesCopy", [](CutOff& t) { t.KillInstallAtRead("Test\\Images\\DAMIER.BMP", 0); }},
    // The web page, the last file, is the archive's last member.
    {"SetupInTheLastFilesCopy",
     [](CutOff& t) {
         uint32_t offset = 0;
         uint32_t size = 0;
         ASSERT_TRUE(MemberData(ReadFile(t.disc.SourceFile(PRODUCT_PACK_NAME)), "QUORVEX.HTM", offset, size));
         t.KillInstallAtRead(PRODUCT_PACK_NAME, offset, size);
     }},
    {"SetupInTheSecondFileType",
     [](CutOff& t) { t.KillInstallAt("advapi32.dll", "RegSetValueExA", [] { return HasClass(".KYB"); }); }},
    {"SetupOnceTheMenuFolderIsMade",
     [](CutOff& t) { t.KillInstallAt("ole32.dll", "CoCreateInstance", [&t] { return IsDirectory(t.MenuDir()); }); }},
    {"SetupBetweenTwoShortcuts",
     [](CutOff& t) { t.KillInstallAt("ole32.dll", "CoCreateInstance", [&t] { return t.Shortcuts() == 2; }); }},
    {"SetupAtItsFinalBox",
     [](CutOff& t) {
         std::unique_ptr<SetupRun> run = t.ToSummary();
         ASSERT_FALSE(t.HasFailure());
         run->Next();
         robot::MessageBoxView box;
         ASSERT_TRUE(run->Box(box, 120000));
         ASSERT_EQ(InstallSucceeded, box.text);
         run->Process().Kill();
     }},
    // Setup into another folder than the installed one: while it uninstalls
    // that installation, and in its copy once that has gone. Neither way
    // back ever leaves a part of either.
    {"SetupWhileTheEarlierInstallationGoes", [](CutOff& t) { t.KillWhileTheEarlierGoes(); }},
    {"SetupIntoASecondFolderInItsCopy",
     [](CutOff& t) {
         t.InstallEarlier();
         ASSERT_FALSE(t.HasFailure());
         t.KillInstallAtRead("Test\\Images\\DAMIER.BMP", 0);
     }},
    // Setup again over the installation in the same folder, at each of its
    // states: the new log just opened beside the earlier one; the new
    // uninstaller ready, the earlier one under its kept name too; the copy,
    // files kept aside; the registry step, the log whole; Cancel's undo
    // part-way through removing the new files and through putting the kept
    // ones back; the discard of the kept files at the end.
    {"SetupOverItOnceItsNewLogIsOpened",
     [](CutOff& t) {
         t.KillOverItAt("kernel32.dll", "WriteFile", [&t] {
             return Exists(t.Dir() + "\\" PRODUCT_LOG_PARTIAL) ||
                    ReadFile(t.Dir() + "\\" PRODUCT_UNINSTALL_LOG).empty();
         });
     }},
    {"SetupOverItAtItsUninstallersExchange",
     [](CutOff& t) {
         t.KillOverItAt("kernel32.dll", "MoveFileExA", [&t] {
             return Exists(t.Dir() + "\\" PRODUCT_UNINSTALL_PARTIAL) &&
                    Exists(t.Dir() + "\\" PRODUCT_UNINSTALL_EXE PRODUCT_KEPT_SUFFIX);
         });
     }},
    {"SetupOverItInItsCopy",
     [](CutOff& t) {
         t.Install();
         ASSERT_FALSE(t.HasFailure());
         t.KillInstallAtRead("Test\\Images\\GRADIENT.BMP", 0);
         EXPECT_LT(3, t.KeptFiles());
     }},
    {"SetupOverItInItsRegistryStep",
     [](CutOff& t) {
         t.KillOverItAt("advapi32.dll", "RegSetValueExA", [&t] { return t.LogHasItsOwnRecords(); });
     }},
    // The undo removes the new files, then puts the kept ones back; the
    // earlier uninstaller comes back before either.
    {"SetupOverItCancelledPartWayThroughRemovingItsFiles",
     [](CutOff& t) {
         t.KillOverItInCancelsUndo("DeleteFileA",
                                   [&t](int) { return !Exists(t.Dir() + "\\" + product::EngineFile); });
     }},
    {"SetupOverItCancelledPartWayThroughPuttingFilesBack",
     [](CutOff& t) {
         t.KillOverItInCancelsUndo("MoveFileExA", [&t](int kept) { return t.KeptFiles() + 3 <= kept; });
     }},
    {"SetupOverItInTheDiscardOfItsKeptFiles",
     [](CutOff& t) {
         t.KillOverItAt("kernel32.dll", "DeleteFileA", [&t] {
             return t.LogHasItsOwnRecords() && !Exists(t.Dir() + "\\" PRODUCT_UNINSTALL_EXE PRODUCT_KEPT_SUFFIX) &&
                    t.KeptFiles() > 3;
         });
     }},
    // The uninstaller, in each of its steps.
    // The logged files are deleted through their open handles.
    {"UninstallerAfterItsFirstFile",
     [](CutOff& t) {
         t.KillUninstallAt("kernel32.dll", "SetFileInformationByHandle",
                           [&t] { return !Exists(t.Dir() + "\\" + product::EngineFile); });
     }},
    {"UninstallerBetweenTwoShortcuts",
     [](CutOff& t) { t.KillUninstallAt("kernel32.dll", "DeleteFileA", [&t] { return t.Shortcuts() == 3; }); }},
    {"UninstallerBetweenTwoFileTypes",
     [](CutOff& t) { t.KillUninstallAt("advapi32.dll", "RegDeleteKeyA", [] { return !HasClass(".EDI"); }); }},
    {"UninstallerOnceThePathValueIsGone",
     [](CutOff& t) {
         t.KillUninstallAt("advapi32.dll", "RegDeleteValueA",
                           [] { return RegistryValue(HKEY_LOCAL_MACHINE, productKey, "PATH") == "<missing>"; });
     }},
    {"UninstallerOnceItsEntryIsGone",
     [](CutOff& t) {
         t.KillUninstallAt("kernel32.dll", "DeleteFileA",
                           [] { return !RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry); });
     }},
    // From the log's deletion on, the program and its folder are the next
    // start's to remove, should the batch die with the program; here the
    // batch lives and removes them.
    {"UninstallerOnceItsLogIsGone",
     [](CutOff& t) {
         std::string pending;
         t.KillUninstallAt("kernel32.dll", "GetFinalPathNameByHandleA", [&] {
             if (Exists(t.Dir() + "\\" PRODUCT_UNINSTALL_LOG))
                 return false;
             pending = PendingRemovals();
             return true;
         });
         ASSERT_FALSE(t.HasFailure());
         for (const std::string& path : {t.Dir() + "\\" PRODUCT_UNINSTALL_EXE, t.Dir()})
             EXPECT_NE(std::string::npos, pending.find("\\??\\" + path + "||")) << path;
         EXPECT_TRUE(robot::WaitFor([] { return !Exists(BatchPath()); }, 30000));
     }},
    {"UninstallerEndedAtQuit",
     [](CutOff& t) {
         t.Install();
         ASSERT_FALSE(t.HasFailure());
         SetupRun run(t.Dir(), PRODUCT_UNINSTALL_EXE);
         UninstallUpToQuit(run);
         ASSERT_FALSE(t.HasFailure());
         // The user ends the task: the batch goes on and removes the rest.
         run.Process().Kill();
         EXPECT_TRUE(robot::WaitFor([] { return !Exists(BatchPath()); }, 30000));
     }},
};

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Moment& m : moments)
        for (WayBack way : {WayBack::SetupAgain, WayBack::UninstallerAgain})
            cases.push_back({&m, way});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.moment->name) +
           (info.param.way == WayBack::SetupAgain ? "_SetupAgain" : "_UninstallerAgain");
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.moment->name;
}

}  // namespace

TEST_P(CutOff, EitherWayBackLeavesACleanMachine)
{
    const Case& c = GetParam();
    c.moment->reach(*this);
    ASSERT_FALSE(HasFailure()) << "the moment was not reached";
    std::cout << "cut off: " << c.moment->name << " | left: " << Left() << "\n";
    if (c.way == WayBack::SetupAgain)
        WayBackSetupAgain();
    else
        WayBackUninstallerAgain();
    ExpectCleanMachine();
}

INSTANTIATE_TEST_SUITE_P(Moments, CutOff, ::testing::ValuesIn(AllCases()), CaseName);

// --- A power cut at the uninstaller's Quit ------------------------------------

// Two halves of one scenario, run by tests/e2e/power-cut-test.sh around the
// prefix's power cut (wineserver -k) and its restart (wineboot -r); the
// folders are fixed, since the halves are two processes.
namespace {

const char powerRoot[] = "C:\\kit-e2e\\power";
const char powerMenu[] = "Brenlo Power\\Quorvex";

std::string PowerDir()
{
    return std::string(powerRoot) + "\\Quorvex";
}

std::string PowerPhase()
{
    const char* phase = getenv("KIT_POWER_CUT_PHASE");
    return phase != nullptr ? phase : "";
}

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = MissingSample();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        if (PowerPhase().empty())
            GTEST_SKIP() << "runs from tests/e2e/power-cut-test.sh, around the prefix's power cut";
    }
};

// A clean product key and an empty root folder for a half's install.
void FreshRoot(const char* root)
{
    ClearProductRegistry();
    RemoveTree(root);
    ASSERT_TRUE(CreateDirectoryA("C:\\kit-e2e", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA(root, nullptr));
}

void InstallNothingOptional(const std::string& dir, const char* menu)
{
    ScratchDir cd("power-cd");
    ASSERT_TRUE(CopySampleCd(cd.Path()));
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToSummary(run, dir, menu, NothingOptional));
    run.Next();
    ASSERT_EQ(InstallSucceeded, AnswerFinalBox(run));
}

// An installation whose engine runs through its uninstall, before the
// power cut; the engine is closed only after the uninstaller has ended.
const char heldRoot[] = "C:\\kit-e2e\\power-held";
const char heldMenu[] = "Brenlo Held\\Quorvex";

std::string HeldDir()
{
    return std::string(heldRoot) + "\\Quorvex";
}

}  // namespace

namespace {

// An installation whose engine runs while Setup runs again over it, before
// a restart (no power cut: the prefix ends and starts again).
const char engineRoot[] = "C:\\kit-e2e\\power-engine";
const char engineMenu[] = "Brenlo Engine\\Quorvex";

std::string EngineDir()
{
    return std::string(engineRoot) + "\\Quorvex";
}

std::string KeptEngine()
{
    return EngineDir() + "\\" + product::EngineFile + PRODUCT_KEPT_SUFFIX;
}

}  // namespace

// The running engine's file can be renamed aside, not deleted: Setup over
// it succeeds, and the kept engine, named in the log for an uninstall
// before the restart, is the next start's to delete.
TEST_F(PowerCut, EngineRunningThroughSetupOverIt)
{
    if (PowerPhase() != "engine")
        GTEST_SKIP() << "the other half";
    FreshRoot(engineRoot);
    ASSERT_TRUE(WriteFile(std::string(engineRoot) + "\\" + sentinel, "beside"));
    InstallNothingOptional(EngineDir(), engineMenu);
    ASSERT_FALSE(HasFailure());
    robot::Process engine = StartProgram(EngineDir() + "\\" + product::EngineFile);
    ASSERT_TRUE(engine.Started());
    ASSERT_NE(nullptr, robot::WaitWindow("Quorvex Engine", engine.Id()));
    InstallNothingOptional(EngineDir(), engineMenu);
    EXPECT_TRUE(Exists(KeptEngine()));
    EXPECT_NE(std::string::npos, PendingRemovals().find("\\??\\" + KeptEngine() + "||")) << PendingRemovals();
    std::string line = std::string("\r\nFILE=") + product::EngineFile + PRODUCT_KEPT_SUFFIX "\r\n";
    EXPECT_NE(std::string::npos, ReadFile(EngineDir() + "\\" PRODUCT_UNINSTALL_LOG).find(line));
    engine.Kill();
}

// After the restart the kept engine is gone, and the uninstall asks
// nothing.
TEST_F(PowerCut, AfterTheRestartTheKeptEngineIsGoneAndTheUninstallAsksNothing)
{
    if (PowerPhase() != "engine-restart")
        GTEST_SKIP() << "the other half";
    EXPECT_FALSE(Exists(KeptEngine()));
    std::string command = UninstallEntryProgram();
    ASSERT_EQ(EngineDir() + "\\" PRODUCT_UNINSTALL_EXE, command);
    {
        SetupRun run(EngineDir(), PRODUCT_UNINSTALL_EXE);
        std::vector<std::wstring> leftovers;
        UninstallToTheEnd(run, leftovers, IDNO, 60000);
        EXPECT_TRUE(leftovers.empty());
    }
    EXPECT_TRUE(robot::WaitFor([] { return !Exists(EngineDir()) && !Exists(BatchPath()); }, 30000))
        << "left: " << ListFiles(EngineDir()).size() << " files";
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, ".EDI"));
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\Brenlo Engine"));
    EXPECT_FALSE(Exists(DesktopFolder() + "\\" + desktopLink));
    EXPECT_EQ((std::vector<std::string>{sentinel}), ListFiles(engineRoot));
    RemoveTree(engineRoot);
}

// Runs before UninstallerLeftAtQuit, whose uninstaller and batch wait there
// when the power goes.
TEST_F(PowerCut, EngineHeldThroughTheUninstallCancel)
{
    if (PowerPhase() != "quit")
        GTEST_SKIP() << "the other half";
    FreshRoot(heldRoot);
    InstallNothingOptional(HeldDir(), heldMenu);
    ASSERT_FALSE(HasFailure());
    const std::string engineFile = HeldDir() + "\\" + product::EngineFile;
    const std::string log = HeldDir() + "\\" PRODUCT_UNINSTALL_LOG;
    robot::Process engine = StartProgram(engineFile);
    ASSERT_TRUE(engine.Started());
    ASSERT_NE(nullptr, robot::WaitWindow("Quorvex Engine", engine.Id()));
    {
        SetupRun run(HeldDir(), PRODUCT_UNINSTALL_EXE);
        ConfirmUninstallWithYes(run);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(CannotDelete(engineFile), run.AnswerBox(IDCANCEL));
        ASSERT_NE(nullptr, run.Page("Uninstall"));
        ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(QuitButtonId)); }, 60000));
        EXPECT_EQ("Some files were in use. Restart your computer to finish the uninstallation...",
                  robot::Text(run.Control(IDC_STEP_NOTE)));
        run.Screenshot("uninstall-restart-finishes.bmp");
        robot::Click(run.Button(QuitButtonId));
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
    }
    EXPECT_TRUE(robot::WaitFor([] { return !Exists(BatchPath()); }, 30000));
    engine.Kill();
    // The engine and the log that names it stay for the next start, which
    // deletes the engine first, then the log, then the folder; the values
    // and the entry are gone.
    auto expectLeftToTheNextStart = [&](const char* when) {
        EXPECT_EQ((std::vector<std::string>{product::EngineFile, PRODUCT_UNINSTALL_LOG}), ListFiles(HeldDir()))
            << when;
        std::string pending = PendingRemovals();
        size_t engineAt = pending.find("\\??\\" + engineFile + "||");
        size_t logAt = pending.find("\\??\\" + log + "||");
        size_t dirAt = pending.find("\\??\\" + HeldDir() + "||");
        EXPECT_NE(std::string::npos, engineAt) << when << ": " << pending;
        EXPECT_NE(std::string::npos, logAt) << when << ": " << pending;
        EXPECT_NE(std::string::npos, dirAt) << when << ": " << pending;
        EXPECT_LT(engineAt, logAt) << when;
        EXPECT_LT(logAt, dirAt) << when;
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey)) << when;
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry)) << when;
        EXPECT_FALSE(Exists(ProgramsFolder() + "\\Brenlo Held")) << when;
    };
    expectLeftToTheNextStart("after the uninstall");

    // Setup again into that folder takes those deletions back, and once it
    // is cancelled (a folder where QUORVEX.HTM goes, the plan's last file)
    // asks for them again: the restart still finishes the uninstall.
    const std::string blocker = HeldDir() + "\\QUORVEX.HTM";
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    {
        ScratchDir cd("power-cd");
        ASSERT_TRUE(CopySampleCd(cd.Path()));
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToSummary(run, HeldDir(), heldMenu, NothingOptional));
        run.Next();
        EXPECT_EQ("Cannot create " + blocker + "...", run.AnswerBox(IDCANCEL));
        EXPECT_EQ(InstallAborted, AnswerFinalBox(run));
    }
    ASSERT_TRUE(RemoveDirectoryA(blocker.c_str()));
    expectLeftToTheNextStart("after a cancelled install over it");
}

TEST_F(PowerCut, AfterTheRestartTheHeldEngineIsGone)
{
    if (PowerPhase() != "restart")
        GTEST_SKIP() << "the other half";
    EXPECT_FALSE(Exists(HeldDir())) << "left: " << ListFiles(HeldDir()).size() << " files";
    EXPECT_EQ(std::vector<std::string>{}, ListFiles(heldRoot));
    RemoveTree(heldRoot);
}

TEST_F(PowerCut, UninstallerLeftAtQuit)
{
    if (PowerPhase() != "quit")
        GTEST_SKIP() << "the other half";
    FreshRoot(powerRoot);
    ASSERT_TRUE(WriteFile(std::string(powerRoot) + "\\" + sentinel, "beside"));
    ASSERT_TRUE(WriteFile(ProgramsFolder() + "\\" + sentinel, "programs"));
    ASSERT_TRUE(WriteFile(DesktopFolder() + "\\" + sentinel, "desktop"));
    InstallNothingOptional(PowerDir(), powerMenu);
    ASSERT_FALSE(HasFailure());
    SetupRun run(PowerDir(), PRODUCT_UNINSTALL_EXE);
    UninstallUpToQuit(run);
    ASSERT_FALSE(HasFailure());
    // The program, the batch and the folder are the system's to remove at
    // its next start, should the batch die.
    std::string pending = PendingRemovals();
    std::cout << "pending at the next start: " << pending << "\n";
    for (const std::string& path : {PowerDir() + "\\" PRODUCT_UNINSTALL_EXE, BatchPath(), PowerDir()})
        EXPECT_NE(std::string::npos, pending.find("\\??\\" + path + "||")) << path;
    EXPECT_TRUE(Exists(BatchPath()));
    EXPECT_TRUE(Exists(PowerDir() + "\\" PRODUCT_UNINSTALL_EXE));
    // The uninstaller waits at Quit, its batch at its loop, when the power
    // goes.
    run.Process().Release();
}

TEST_F(PowerCut, AfterTheRestartNothingIsLeft)
{
    if (PowerPhase() != "restart")
        GTEST_SKIP() << "the other half";
    EXPECT_FALSE(Exists(PowerDir())) << "left: " << ListFiles(PowerDir()).size() << " files";
    EXPECT_FALSE(Exists(BatchPath()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, ".EDI"));
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\Brenlo Power"));
    EXPECT_FALSE(Exists(DesktopFolder() + "\\" + desktopLink));
    EXPECT_EQ("beside", ReadFile(std::string(powerRoot) + "\\" + sentinel));
    EXPECT_EQ("programs", ReadFile(ProgramsFolder() + "\\" + sentinel));
    EXPECT_EQ("desktop", ReadFile(DesktopFolder() + "\\" + sentinel));
    EXPECT_EQ("", PendingRemovals());
    DeleteFileA((ProgramsFolder() + "\\" + sentinel).c_str());
    DeleteFileA((DesktopFolder() + "\\" + sentinel).c_str());
    RemoveTree(powerRoot);
}
