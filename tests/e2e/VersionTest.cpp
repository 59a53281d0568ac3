// Setup over an installation of another version, from two CDs of the
// sample product that the release command made with VERSION=2.5.1 and
// VERSION=1.0 (tests/e2e/version-test.sh): the version comes from the
// uninstall entry's DisplayVersion. The same version and a newer one go on
// as before, the versions named in the existing folder's question; an older
// one asks first, No the default, and No leaves the newer installation as
// it was, byte for byte. The run ends with the older installed and
// uninstalled, and a machine as it was before the first install.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

const char menu[] = "Quorvex Versions";

class Versions : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = MissingSample();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        std::string newCd = WindowsPathFromEnvironment("KIT_NEW_CD");
        std::string oldCd = WindowsPathFromEnvironment("KIT_OLD_CD");
        if (newCd.empty() || oldCd.empty())
            GTEST_SKIP() << "KIT_NEW_CD and KIT_OLD_CD name no CDs (tests/e2e/version-test.sh makes them)";
        ClearProductRegistry();
        ASSERT_TRUE(CopyTree(newCd, NewCd()));
        ASSERT_TRUE(CopyTree(oldCd, OldCd()));
        before = Snapshot(cds.Path());
    }
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menu);
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }

    std::string NewCd() const { return cds.File("2.5.1"); }
    std::string OldCd() const { return cds.File("1.0"); }
    std::string Dir() const { return target.File("Quorvex"); }

    // A run from cdDir to the first box of Next on the install-directory
    // page with Dir() typed in; false when it does not come.
    bool ToFirstQuestion(SetupRun& run, robot::MessageBoxView& box)
    {
        if (!WizardToInstallDir(run))
            return false;
        run.Type(IDC_FOLDER_TEXT, Dir());
        run.Next();
        return run.Box(box);
    }

    // A whole install from cdDir into Dir(), the question on the way (the
    // existing folder's, or the older version's) answered Yes and its text
    // into *question; the final box's text.
    std::string Install(const std::string& cdDir, std::string* question = nullptr)
    {
        SetupRun run(cdDir);
        if (question == nullptr) {
            if (!WizardToSummary(run, Dir(), menu, NothingOptional))
                return "<wizard>";
        } else {
            robot::MessageBoxView box;
            if (!ToFirstQuestion(run, box))
                return "<no question>";
            *question = box.text;
            robot::Answer(box, IDYES);
            robot::WaitGone(box.window);
            if (KindOf(run.Page()) != PageKind::MenuFolder)
                return "<no menu folder page after the question>";
            run.Type(IDC_FOLDER_TEXT, menu);
            run.Next();
            if (KindOf(run.Page()) != PageKind::Components)
                return "<no components page>";
            ChooseComponents(run, NothingOptional);
            if (KindOf(run.Page()) != PageKind::Summary)
                return "<no summary page>";
        }
        run.Next();
        return AnswerFinalBox(run);
    }

    // The first question of a run from cdDir, looked at by look while it
    // is open and answered No, which stays on the page; then the wizard is
    // left. Its box, for the caller's checks.
    robot::MessageBoxView AnsweredNo(const std::string& cdDir,
                                     const std::function<void(SetupRun&, const robot::MessageBoxView&)>& look = nullptr)
    {
        SetupRun run(cdDir);
        robot::MessageBoxView box;
        if (!ToFirstQuestion(run, box)) {
            ADD_FAILURE() << "no question";
            return box;
        }
        if (look)
            look(run, box);
        robot::Answer(box, IDNO);
        robot::WaitGone(box.window);
        EXPECT_EQ(PageKind::InstallDir, KindOf(run.Page()));
        run.Cancel();
        EXPECT_EQ("Do you really want to exit Quorvex setup ?", run.AnswerBox(IDYES));
        DWORD code = 99;
        EXPECT_TRUE(run.WaitExit(code));
        return box;
    }

    ScratchDir cds{"cds"};
    ScratchDir target{"target"};
    MachineState before;
};

std::string VersionsNamed(const char* installed, const char* held)
{
    return std::string(" Quorvex ") + installed + " is installed in it, and this CD holds version " + held + ".";
}

}  // namespace

TEST_F(Versions, SameAndNewerGoOnNamingBothOlderAsksFirstWithNoAsTheDefault)
{
    ASSERT_EQ(InstallSucceeded, Install(OldCd()));
    ASSERT_EQ("1.0", RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayVersion"));

    // The same version: the existing folder's question, both named.
    EXPECT_EQ(ExistingFolderQuestion(Dir(), VersionsNamed("1.0", "1.0")), AnsweredNo(OldCd()).text);
    // An entry that names no version, an earlier kit's, is older than any.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayVersion"));
    EXPECT_EQ(ExistingFolderQuestion(
                  Dir(), " An earlier Quorvex without a version number is installed in it, and this CD holds version 1.0."),
              AnsweredNo(OldCd()).text);
    SetRegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayVersion", "1.0");

    // A newer one over it: the same question, and Yes installs it.
    std::string question;
    ASSERT_EQ(InstallSucceeded, Install(NewCd(), &question));
    EXPECT_EQ(ExistingFolderQuestion(Dir(), VersionsNamed("1.0", "2.5.1")), question);
    ASSERT_EQ("2.5.1", RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayVersion"));
    MachineState newer = Snapshot(cds.Path());
    std::map<std::string, std::string> newerFiles = FileContents(Dir());

    // The older CD over it asks before anything, No the default: the
    // button that takes Enter, with the focus. No stays on the page and
    // leaves the newer installation byte for byte.
    std::string older = "Quorvex 2.5.1 is installed in " + Dir() +
                        ". This CD holds the older version 1.0: installing it replaces the newer files with older "
                        "ones." +
                        OpenFolderSentence(Dir()) + "\nInstall the older version anyway ?";
    robot::MessageBoxView box = AnsweredNo(OldCd(), [](SetupRun& run, const robot::MessageBoxView& open) {
        run.Screenshot("version-older-question.bmp");
        HWND no = GetDlgItem(open.window, IDNO);
        EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(no, GWL_STYLE) & BS_TYPEMASK);
        EXPECT_EQ(BS_PUSHBUTTON, GetWindowLongA(GetDlgItem(open.window, IDYES), GWL_STYLE) & BS_TYPEMASK);
        GUITHREADINFO focus = {};
        focus.cbSize = sizeof focus;
        EXPECT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(open.window, nullptr), &focus));
        EXPECT_EQ(no, focus.hwndFocus);
    });
    EXPECT_EQ("Older version", box.caption);
    EXPECT_EQ(older, box.text);
    EXPECT_EQ((std::vector<std::string>{"&Yes", "&No"}), box.buttons);
    ExpectSameMachine(newer, Snapshot(cds.Path()));
    EXPECT_EQ(newerFiles, FileContents(Dir()));

    // Yes installs the older version, with no other question on the way,
    // and its uninstall leaves the machine as it was before the first.
    ASSERT_EQ(InstallSucceeded, Install(OldCd(), &question));
    EXPECT_EQ(older, question);
    EXPECT_EQ("1.0", RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayVersion"));
    EXPECT_EQ(ReadFile(OldCd() + "\\Setup.exe"), ReadFile(Dir() + "\\Uninstall.exe"));
    UninstallByTheEntryToACleanMachine(Dir(), before, cds.Path());
}
