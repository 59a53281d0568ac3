// The uninstaller after a real install through the wizard: what it removes,
// what it keeps, its questions, its progress page and its self-removal.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/Product.h"
#include "tests/e2e/Install.h"
#include "tests/support/HostLink.h"

using namespace scenario;

namespace {

constexpr int stepIds[4] = {IDC_STEP_FILES, IDC_STEP_SHORTCUTS, IDC_STEP_REGISTRY, IDC_STEP_DIRECTORIES};

// A real click of the left button at a point of the screen, through the
// system's input queue as the mouse gives it: the window under the point
// at the time gets it, whoever that is. Each button event carries the point
// itself: under Wine, SetCursorPos moves the X pointer too, and the desktop
// process reports that move back later as mouse input of its own, which
// can put the cursor back where an earlier click left it after a later
// SetCursorPos, so that a press without a position of its own lands there.
void ClickScreen(POINT at)
{
    // Absolute input counts the primary screen in 65536ths.
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    LONG dx = static_cast<LONG>((static_cast<LONGLONG>(at.x) * 65536 + width - 1) / width);
    LONG dy = static_cast<LONG>((static_cast<LONGLONG>(at.y) * 65536 + height - 1) / height);
    INPUT press[2] = {};
    const DWORD buttons[2] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 2; ++i) {
        press[i].type = INPUT_MOUSE;
        press[i].mi.dx = dx;
        press[i].mi.dy = dy;
        press[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons[i];
    }
    SendInput(2, press, sizeof(INPUT));
}

POINT CentreOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The top-level window that shows at a point of the screen.
HWND TopWindowAt(POINT at)
{
    HWND hit = WindowFromPoint(at);
    return hit != nullptr ? GetAncestor(hit, GA_ROOT) : nullptr;
}

class Uninstall : public SampleCdTest {
protected:
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menu);
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }

    std::string Dir() const { return target.File("Quorvex"); }

    void InstallEverything() { InstallEverything(Dir()); }
    void InstallEverything(const std::string& dir)
    {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToSummary(run, dir, menu, Everything));
        run.Next();
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box, 120000));
        ASSERT_EQ("Setup end", box.caption);
        robot::Answer(box, IDOK);
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
    }

    // Starts the uninstaller and answers its question.
    void StartAndConfirm(SetupRun& run, int answer)
    {
        ASSERT_TRUE(run.Started());
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box));
        EXPECT_EQ("Uninstall confirm", box.caption);
        EXPECT_EQ(ConfirmUninstall, box.text);
        if (answer == IDYES)
            run.Screenshot("uninstall-1-confirm.bmp");
        robot::Answer(box, answer);
        robot::WaitGone(box.window);
    }

    // Installs everything, puts a file of the user's in the install
    // directory and runs the uninstaller up to its leftover-files dialog,
    // which dialog names (null when it did not come).
    std::unique_ptr<SetupRun> UpToTheLeftoverFiles(HWND& dialog)
    {
        dialog = nullptr;
        InstallEverything();
        if (HasFatalFailure() || !WriteFile(Dir() + "\\Database\\Notes.txt", "my notes"))
            return nullptr;
        auto run = std::make_unique<SetupRun>(Dir(), PRODUCT_UNINSTALL_EXE);
        StartAndConfirm(*run, IDYES);
        dialog = robot::WaitWindow("Unknown files", run->Pid());
        return run;
    }

    // Starts the uninstaller from the install directory, answers Yes, and
    // waits for the leftover-files dialog listing exactly one file; the
    // dialog, or null (the test has failed then).
    HWND ConfirmToTheOneLeftover(SetupRun& run)
    {
        StartAndConfirm(run, IDYES);
        HWND dialog = robot::WaitWindow("Unknown files", run.Pid());
        EXPECT_NE(nullptr, dialog);
        if (dialog == nullptr)
            return nullptr;
        // The log is the uninstaller's, like the program: never listed.
        EXPECT_EQ(1, SendMessageA(GetDlgItem(dialog, IDC_UNKNOWN_FILES_LIST), LB_GETCOUNT, 0, 0));
        return dialog;
    }

    // Runs the uninstaller from the install directory up to its
    // leftover-files dialog, which must list exactly file, answers Yes and
    // waits until the steps and the batch are done.
    void YesToTheOneLeftover(const wchar_t* file)
    {
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        HWND dialog = ConfirmToTheOneLeftover(run);
        ASSERT_NE(nullptr, dialog);
        WCHAR item[MAX_PATH] = L"";
        SendMessageW(GetDlgItem(dialog, IDC_UNKNOWN_FILES_LIST), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(file, item);
        robot::Click(GetDlgItem(dialog, IDOK));
        ASSERT_TRUE(robot::WaitGone(dialog));
        QuitAfterTheSteps(run);
        EXPECT_TRUE(robot::WaitFor([&] { return !Exists(BatchPath()); }, 30000));
    }

    // Waits for the fourth tick, checks the page and the note below its
    // steps, presses Quit.
    void QuitAfterTheSteps(SetupRun& run, const std::string& note = "")
    {
        HWND page = IsWindow(run.Current()) ? run.Current() : run.Page("Uninstall");
        ASSERT_NE(nullptr, page);
        // The steps of a whole install take a while on a busy machine.
        ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(QuitButtonId)); }, 60000));
        EXPECT_EQ("&Quit", robot::Text(run.Button(QuitButtonId)));
        for (int id : stepIds)
            EXPECT_TRUE(robot::Checked(run.Control(id))) << id;
        // A click on a ticked box leaves all four ticked.
        robot::ClickNow(run.Control(stepIds[1]));
        for (int id : stepIds)
            EXPECT_TRUE(robot::Checked(run.Control(id))) << id;
        EXPECT_EQ(note, robot::Text(run.Control(IDC_STEP_NOTE)));
        run.Screenshot(note.empty() ? "uninstall-2-progress.bmp" : "uninstall-2-progress-note.bmp");
        robot::Click(run.Button(QuitButtonId));
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
        EXPECT_EQ(0u, code);
    }

    void ExpectInstallGone()
    {
        // The batch finishes after the program: its loop, rd, its own deletion.
        EXPECT_TRUE(robot::WaitFor([&] { return !Exists(Dir()) && !Exists(BatchPath()); }, 30000))
            << "left in the install directory: " << ListFiles(Dir()).size() << " files";
        ExpectRegistryAndShortcutsGone();
    }

    void ExpectRegistryAndShortcutsGone()
    {
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey));
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex"));
        for (const char* ext : {"EDI", "KYB", "ALZ", "BLZ", "M3D", "PAL", "SET", "QMM"}) {
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::string(".") + ext)) << ext;
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::string(ext) + "_auto_file")) << ext;
        }
        EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + menu));
        EXPECT_FALSE(Exists(ProgramsFolder() + "\\Brenlo Test"));
        EXPECT_FALSE(Exists(DesktopFolder() + "\\Quorvex.lnk"));
    }

    std::string menu = "Brenlo Test\\Quorvex";
    ScratchDir target{"target"};
};

// How the host keeps a file of the prefix from going, in a way no program
// of the prefix can undo: Wine reports the file's deletion done, and it
// stays. A file mounted on itself needs the right to mount (a mount point
// is never unlinked: EBUSY); the immutable flag needs root with the
// capability for it (a container may lack it) and a file system that keeps
// the flag.
enum class Pin { Mounted, Immutable };

// Pins the file (on) or lets it go, the host's command started through
// Wine; false when that did not happen.
bool SetPinned(const std::string& file, Pin way, bool on)
{
    std::string marker = file + ".pinned";
    std::string unix = UnixPath(file);
    std::string unixMarker = UnixPath(marker);
    // One word for Wine's split and for sh's: no blank and no quote.
    for (const std::string* path : {&unix, &unixMarker}) {
        if (path->empty() || path->find_first_of(" \"'") != std::string::npos)
            return false;
    }
    std::string command;
    if (way == Pin::Immutable)
        command = std::string("/usr/bin/chattr ") + (on ? "+i " : "-i ") + unix;
    else
        command = on ? "/bin/mount --bind " + unix + " " + unix : "/bin/umount " + unix;
    DeleteFileA(marker.c_str());
    bool done = hostlink::RunAndWait("/bin/sh -c \"" + command + " && /usr/bin/touch " + unixMarker + "\"",
                                     [&] { return Exists(marker); });
    DeleteFileA(marker.c_str());
    return done;
}

// The first way of pinning that this machine allows, tried both ways on a
// file of the test's own; false when none does.
bool PinningWay(const std::string& probe, Pin& way)
{
    if (!WriteFile(probe, "probe"))
        return false;
    bool found = false;
    for (Pin candidate : {Pin::Mounted, Pin::Immutable}) {
        if (SetPinned(probe, candidate, true)) {
            found = SetPinned(probe, candidate, false);
            way = candidate;
            break;
        }
    }
    DeleteFileA(probe.c_str());
    return found;
}

// Lets the file go when the test ends, however it ends, so that the
// test's folders can go.
struct PinnedFile {
    PinnedFile(const std::string& path, Pin way) : path(path), way(way) {}
    ~PinnedFile() { SetPinned(path, way, false); }
    std::string path;
    Pin way;
};

}  // namespace

TEST_F(Uninstall, RemovesEverythingAndLeavesTheMachineAsItWas)
{
    MachineState before = Snapshot(cd.Path());
    InstallEverything();
    ASSERT_TRUE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE));

    SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    HWND page = run.Page("Uninstall");
    ASSERT_NE(nullptr, page);
    // While the program runs, its batch waits to delete it: written in the
    // last step, with the log gone.
    EXPECT_TRUE(robot::WaitFor([&] { return Exists(BatchPath()); }));
    QuitAfterTheSteps(run);
    ExpectInstallGone();

    ExpectSameMachine(before, Snapshot(cd.Path()));
}

TEST_F(Uninstall, AnsweredNoChangesNothingAndAsksAgain)
{
    InstallEverything();
    std::vector<std::string> files = ListFiles(Dir());
    std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
    for (int round = 0; round < 2; ++round) {
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        StartAndConfirm(run, IDNO);
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
        EXPECT_EQ(0u, code);
        EXPECT_EQ(files, ListFiles(Dir()));
        EXPECT_EQ(log, ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG));
        EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    }
}

TEST_F(Uninstall, NoInstallationAndMissingLog)
{
    // No "PATH": nothing was installed (or a first uninstall removed it).
    ASSERT_TRUE(CopyFileA(cd.File(PRODUCT_SETUP_EXE).c_str(), cd.File("Setup1.exe").c_str(), FALSE));
    SetupRun first(cd.Path(), "Setup1.exe");
    robot::MessageBoxView box;
    ASSERT_TRUE(first.Box(box));
    EXPECT_EQ("Uninstall error", box.caption);
    EXPECT_EQ("Uninstallation aborted. No previous installation of the Quorvex detected...", box.text);
    robot::Answer(box, IDOK);
    DWORD code = 99;
    ASSERT_TRUE(first.WaitExit(code));

    InstallEverything();
    ASSERT_TRUE(DeleteFileA((Dir() + "\\" PRODUCT_UNINSTALL_LOG).c_str()));
    std::vector<std::string> files = ListFiles(Dir());
    SetupRun second(Dir(), PRODUCT_UNINSTALL_EXE);
    ASSERT_TRUE(second.Box(box));
    EXPECT_EQ("Uninstall error", box.caption);
    EXPECT_EQ("A file required by uninstallation is missing... Uninstallation aborted.", box.text);
    robot::Answer(box, IDOK);
    ASSERT_TRUE(second.WaitExit(code));
    EXPECT_EQ(files, ListFiles(Dir()));
    EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
}

TEST_F(Uninstall, LeftoverFilesKeptOnNoDeletedOnYes)
{
    for (int answer : {IDNO, IDYES}) {
        HWND dialog = nullptr;
        std::unique_ptr<SetupRun> uninstall = UpToTheLeftoverFiles(dialog);
        ASSERT_NE(nullptr, dialog);
        SetupRun& run = *uninstall;
        HWND list = GetDlgItem(dialog, IDC_UNKNOWN_FILES_LIST);
        ASSERT_EQ(1, SendMessageA(list, LB_GETCOUNT, 0, 0));
        // The list box copies its text across processes in UTF-16 only.
        WCHAR item[MAX_PATH] = L"";
        SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(L"Database\\Notes.txt", item);

        // Until the fourth tick the page ignores Quit, Escape and its close box.
        HWND page = run.Page("Uninstall");
        ASSERT_NE(nullptr, page);
        EXPECT_FALSE(robot::Enabled(run.Button(QuitButtonId)));
        // The close box, and the Cancel command that Escape gives, sent so
        // that the page has handled both before it is looked at.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(page, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, robot::DefaultTimeoutMs, &ignored);
        SendMessageTimeoutA(page, WM_COMMAND, IDCANCEL, 0, SMTO_NORMAL, robot::DefaultTimeoutMs, &ignored);
        EXPECT_TRUE(IsWindowVisible(page));
        EXPECT_FALSE(robot::Enabled(run.Button(QuitButtonId)));
        for (int id : stepIds)
            EXPECT_FALSE(robot::Checked(run.Control(id)));
        if (answer == IDNO)
            run.Screenshot("uninstall-3-leftover-files.bmp");
        robot::Click(GetDlgItem(dialog, answer == IDYES ? IDOK : IDCANCEL));
        ASSERT_TRUE(robot::WaitGone(dialog));
        ASSERT_TRUE(IsWindow(page));
        QuitAfterTheSteps(run);
        if (answer == IDNO) {
            // The file, its directory and the install directory stay.
            EXPECT_TRUE(robot::WaitFor([&] { return !Exists(BatchPath()); }, 30000));
            EXPECT_EQ("my notes", ReadFile(Dir() + "\\Database\\Notes.txt"));
            EXPECT_EQ((std::vector<std::string>{"Database\\Notes.txt"}), ListFiles(Dir()));
            RemoveTree(Dir());
        } else {
            ExpectInstallGone();
        }
    }
}

TEST_F(Uninstall, LeftoverFilesDialogStaysInFrontWhenTheBackgroundIsClicked)
{
    HWND dialog = nullptr;
    std::unique_ptr<SetupRun> uninstall = UpToTheLeftoverFiles(dialog);
    ASSERT_NE(nullptr, dialog);
    SetupRun& run = *uninstall;
    HWND page = run.Page("Uninstall");
    ASSERT_NE(nullptr, page);
    HWND background = GetWindow(dialog, GW_OWNER);
    ASSERT_NE(nullptr, background) << "the dialog has no owner";
    EXPECT_EQ(background, GetWindow(page, GW_OWNER));
    EXPECT_FALSE(IsWindowEnabled(background));

    // A corner of the screen where the background shows.
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    POINT spot = {-1, -1};
    for (POINT p : {POINT{width - 8, height - 8}, POINT{width - 8, 8}, POINT{8, height - 8}, POINT{8, 8}}) {
        if (TopWindowAt(p) == background) {
            spot = p;
            break;
        }
    }
    ASSERT_NE(-1, spot.x) << "no corner of the screen shows the background";
    // The focus on Yes, away from the list that the dialog gives it first.
    HWND list = GetDlgItem(dialog, IDC_UNKNOWN_FILES_LIST);
    HWND yes = GetDlgItem(dialog, IDOK);
    PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(yes), TRUE);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Focus(dialog) == yes; }));

    // The background, then the dialog's list: input is taken in order, so
    // once the list has the focus the click on the background was handled,
    // and it reached the list only if the dialog was still on top.
    ClickScreen(spot);
    ClickScreen(CentreOf(list));
    EXPECT_TRUE(robot::WaitFor([&] { return robot::Focus(dialog) == list; }))
        << "the click meant for the dialog's list did not reach it";
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(dialog, TopWindowAt(CentreOf(dialog)));
    // The page, too, stays in front of the background: a corner of it that
    // the dialog does not cover shows the page.
    RECT pageRect;
    RECT dialogRect;
    GetWindowRect(page, &pageRect);
    GetWindowRect(dialog, &dialogRect);
    POINT pageCorner = {pageRect.right - 10, pageRect.bottom - 10};
    if (!PtInRect(&dialogRect, pageCorner)) {
        EXPECT_EQ(page, TopWindowAt(pageCorner));
    }
    run.Screenshot("uninstall-3-background-clicked.bmp");

    robot::Click(yes);
    ASSERT_TRUE(robot::WaitGone(dialog));
    EXPECT_TRUE(robot::WaitFor([&] { return IsWindowEnabled(background) != FALSE; }));
    QuitAfterTheSteps(run);
    ExpectInstallGone();
}

TEST_F(Uninstall, FromOutsideTheInstallDirectoryNoBatch)
{
    InstallEverything();
    ScratchDir elsewhere("elsewhere");
    ASSERT_TRUE(CopyFileA((Dir() + "\\" PRODUCT_UNINSTALL_EXE).c_str(), elsewhere.File("Remover.exe").c_str(), FALSE));
    SetupRun run(elsewhere.Path(), "Remover.exe");
    StartAndConfirm(run, IDYES);
    ASSERT_NE(nullptr, run.Page("Uninstall"));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(QuitButtonId)); }));
    // Step 4 removed the install directory itself; no batch was written.
    EXPECT_FALSE(Exists(Dir()));
    EXPECT_FALSE(Exists(BatchPath()));
    QuitAfterTheSteps(run);
    ExpectInstallGone();
}

TEST_F(Uninstall, TamperedLogTouchesNothingOutside)
{
    InstallEverything();
    ScratchDir outside("outside");
    ASSERT_TRUE(WriteFile(outside.File("victim.txt"), "keep me"));
    ASSERT_TRUE(CreateDirectoryA(outside.File("empty").c_str(), nullptr));
    std::string relative = "..\\..\\outside\\victim.txt";
    ASSERT_EQ("keep me", ReadFile(Dir() + "\\" + relative));
    std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
    log += "FILE=" + relative + "\r\n";
    log += "FILE=" + outside.File("victim.txt") + "\r\n";
    log += "FILE=\\kit-e2e\\outside\\victim.txt\r\n";
    log += "FILE=..\\..\\outside\\empty\\x\r\n";
    log += "LINK=..\\..\\..\\victim,0,1\r\n";
    // A shortcut's folder record is outside input too: one that climbs out
    // of the Programs folder, or is absolute, names no folder of ours.
    ASSERT_TRUE(WriteFile(outside.File("victim.lnk"), "keep me too"));
    std::string up;
    for (char ch : ProgramsFolder())
        up += ch == '\\' ? "..\\" : "";
    log += "MENU=" + up + outside.Path().substr(3) + "\r\nLINK=victim,0,0\r\n";
    log += "MENU=" + outside.Path() + "\r\nLINK=victim,0,0\r\n";
    log += "EXT=txt\r\n";
    ASSERT_TRUE(WriteFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG, log));
    std::string txtClass = RegistryValue(HKEY_CLASSES_ROOT, ".txt", "");

    SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    QuitAfterTheSteps(run);
    ExpectInstallGone();
    EXPECT_EQ("keep me", ReadFile(outside.File("victim.txt")));
    EXPECT_EQ("keep me too", ReadFile(outside.File("victim.lnk")));
    EXPECT_TRUE(IsDirectory(outside.File("empty")));
    EXPECT_EQ(txtClass, RegistryValue(HKEY_CLASSES_ROOT, ".txt", ""));
}

TEST_F(Uninstall, LeftoverWalkDoesNotFollowLinksOutOfTheInstallDirectory)
{
    // The test prefix holds C:\kit-links\Quorvex\Database\Linked, a link to
    // C:\kit-links\outside (tests/wine/env.sh).
    const std::string linked = "C:\\kit-links\\Quorvex\\Database\\Linked";
    DWORD attributes = GetFileAttributesA(linked.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the prefix has no " << linked;
    ASSERT_NE(0u, attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    ASSERT_TRUE(WriteFile("C:\\kit-links\\outside\\victim.txt", "keep me"));

    std::string dir = "C:\\kit-links\\Quorvex";
    ASSERT_NO_FATAL_FAILURE(InstallEverything(dir));
    SetupRun run(dir, PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    // Nothing but the link is left, and the walk does not go through it:
    // no leftover-files dialog comes up, the page goes straight to its end.
    HWND page = run.Page("Uninstall");
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(QuitButtonId)); }));
    EXPECT_EQ(nullptr, robot::FindTopWindow("Unknown files", run.Pid()));
    QuitAfterTheSteps(run);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(BatchPath()); }, 30000));
    EXPECT_EQ("keep me", ReadFile("C:\\kit-links\\outside\\victim.txt"));
    EXPECT_FALSE(Exists(dir + "\\" PRODUCT_UNINSTALL_EXE));
    EXPECT_FALSE(Exists(dir + "\\" PRODUCT_UNINSTALL_LOG));
    DeleteFileA("C:\\kit-links\\outside\\victim.txt");
}

namespace {

// Removes a tree holding host links from the host side when the test ends,
// however it ends: the scratch folders' own removal would follow the links.
struct HostTreeRemoval {
    std::string path;
    ~HostTreeRemoval() { RemoveHostTree(path); }
};

// Restores a registry string value (or its absence) when the test ends.
class SavedValue {
public:
    SavedValue(HKEY root, std::string key, std::string name)
        : root(root), key(std::move(key)), name(std::move(name)), before(RegistryValue(root, this->key, this->name))
    {
    }
    ~SavedValue()
    {
        if (before != "<missing>")
            SetRegistryValue(root, key, name, before);
        else
            RegDeleteKeyValueA(root, key.c_str(), name.c_str());
    }
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    HKEY root;
    std::string key;
    std::string name;
    std::string before;
};

bool IsPresent(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

}  // namespace

TEST_F(Uninstall, LinksInTheInstallDirectoryNeverReachOutside)
{
    // Host links placed in the install directory after the install, as a
    // user or a program on the host makes them: a file link to a file
    // outside, a directory link to a folder outside (relative and
    // absolute), and log lines through them.
    InstallEverything();
    HostTreeRemoval cleanup{Dir()};
    ScratchDir outside("outside");
    ASSERT_TRUE(WriteFile(outside.File("victim.txt"), "keep me"));
    ASSERT_TRUE(WriteFile(outside.File("par.txt"), "keep me too"));
    ASSERT_TRUE(CreateDirectoryA(outside.File("empty").c_str(), nullptr));
    if (UnixPath(outside.Path()).empty())
        GTEST_SKIP() << "host links need Wine";
    ASSERT_TRUE(MakeHostLink(Dir() + "\\flink.txt", "../../outside/par.txt"));
    ASSERT_TRUE(MakeHostLink(Dir() + "\\Test\\Linked", "../../../outside"));
    ASSERT_TRUE(MakeHostLink(Dir() + "\\Test\\Absolute", UnixPath(outside.Path())));
    ASSERT_EQ("keep me", ReadFile(Dir() + "\\Test\\Linked\\victim.txt"));
    std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
    log += "FILE=Test\\Linked\\victim.txt\r\n";
    log += "FILE=Test\\Absolute\\par.txt\r\n";
    log += "FILE=flink.txt\r\n";
    log += "FILE=Test\\Linked\\empty\\x\r\n";
    ASSERT_TRUE(WriteFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG, log));
    ASSERT_TRUE(WriteFile(Dir() + "\\Database\\Notes.txt", "my notes"));

    // Of what is left, the user's file is listed and the links are not;
    // Yes deletes the file and nothing the links lead to.
    ASSERT_NO_FATAL_FAILURE(YesToTheOneLeftover(L"Database\\Notes.txt"));

    EXPECT_EQ("keep me", ReadFile(outside.File("victim.txt")));
    EXPECT_EQ("keep me too", ReadFile(outside.File("par.txt")));
    EXPECT_TRUE(IsDirectory(outside.File("empty")));
    // The links stay, and with them the directories that hold them; every
    // installed file is gone.
    for (const char* link : {"\\flink.txt", "\\Test\\Linked", "\\Test\\Absolute"})
        EXPECT_TRUE(IsPresent(Dir() + link)) << link;
    for (const char* gone : {"\\" PRODUCT_UNINSTALL_EXE, "\\" PRODUCT_UNINSTALL_LOG, "\\QUORVEX.EXE", "\\Test\\Images", "\\Database"})
        EXPECT_FALSE(IsPresent(Dir() + gone)) << gone;
    ExpectRegistryAndShortcutsGone();
}

TEST_F(Uninstall, CutShortAtTheLeftoverFilesItIsFinishedByTheNextRun)
{
    {
        HWND dialog = nullptr;
        std::unique_ptr<SetupRun> run = UpToTheLeftoverFiles(dialog);
        ASSERT_NE(nullptr, dialog);
        // The log is the uninstaller's, like the program: never listed.
        ASSERT_EQ(1, SendMessageA(GetDlgItem(dialog, IDC_UNKNOWN_FILES_LIST), LB_GETCOUNT, 0, 0));
        ASSERT_TRUE(run->Process().Kill()) << "the killed uninstaller did not end";
    }
    // What the next run needs is all there: the log, the program, the
    // registry values, the shortcuts.
    EXPECT_TRUE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_LOG));
    EXPECT_TRUE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
    EXPECT_FALSE(Exists(BatchPath()));
    EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    EXPECT_TRUE(Exists(DesktopFolder() + "\\Quorvex.lnk"));
    EXPECT_TRUE(IsDirectory(ProgramsFolder() + "\\" + menu));

    SetupRun again(Dir(), PRODUCT_UNINSTALL_EXE);
    HWND dialog = ConfirmToTheOneLeftover(again);
    ASSERT_NE(nullptr, dialog);
    robot::Click(GetDlgItem(dialog, IDOK));
    ASSERT_TRUE(robot::WaitGone(dialog));
    QuitAfterTheSteps(again);
    ExpectInstallGone();
}

TEST_F(Uninstall, AClassTheUserMadeStaysWithItsExtension)
{
    InstallEverything();
    // The user gave EDI files a viewer of theirs through the class's open
    // command, and made a type of their own for .h5x in the naming that
    // Windows' "Open with" uses; the log is given a line for it.
    const std::string viewer = "\"C:\\Tools\\View.exe\" \"%1\"";
    struct UserType {
        ~UserType()
        {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, ".h5x");
            RegDeleteKeyA(HKEY_CLASSES_ROOT, ".h5x");
            RegDeleteTreeA(HKEY_CLASSES_ROOT, "h5x_auto_file");
            RegDeleteKeyA(HKEY_CLASSES_ROOT, "h5x_auto_file");
        }
    } userType;
    SetRegistryValue(HKEY_CLASSES_ROOT, "EDI_auto_file\\shell\\open\\command", "", viewer);
    SetRegistryValue(HKEY_CLASSES_ROOT, ".h5x", "", "h5x_auto_file");
    SetRegistryValue(HKEY_CLASSES_ROOT, "h5x_auto_file", "", "My pictures");
    SetRegistryValue(HKEY_CLASSES_ROOT, "h5x_auto_file\\shell\\open\\command", "", viewer);
    ASSERT_TRUE(WriteFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG, ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG) + "EXT=h5x\r\n"));

    SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    QuitAfterTheSteps(run);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(Dir()) && !Exists(BatchPath()); }, 30000));

    for (const char* ext : {"EDI", "h5x"}) {
        std::string cls = std::string(ext) + "_auto_file";
        EXPECT_EQ(cls, RegistryValue(HKEY_CLASSES_ROOT, std::string(".") + ext, "")) << ext;
        EXPECT_EQ(viewer, RegistryValue(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", "")) << ext;
    }
    EXPECT_EQ("My pictures", RegistryValue(HKEY_CLASSES_ROOT, "h5x_auto_file", ""));
    // The types still as the install wrote them go, with and without opener.
    for (const char* ext : {"KYB", "ALZ", "BLZ", "M3D", "PAL", "SET", "QMM"}) {
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::string(".") + ext)) << ext;
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::string(ext) + "_auto_file")) << ext;
    }
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey));
}

TEST_F(Uninstall, RemovalStopsAtTheInstallDirectoryAndAtTheProgramsFolder)
{
    // An empty folder above the install directory that was there before,
    // and an empty Programs folder (with an empty folder above it) for the
    // shortcuts: the shell folders point there for this case.
    ScratchDir start("start");
    const std::string programs = start.File("StartMenu\\Programs");
    ASSERT_TRUE(CreateDirectoryA(start.File("StartMenu").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(programs.c_str(), nullptr));
    const std::string shellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const std::string userShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    SavedValue savedPrograms(HKEY_CURRENT_USER, shellFolders, "Programs");
    SavedValue savedUserPrograms(HKEY_CURRENT_USER, userShellFolders, "Programs");
    SetRegistryValue(HKEY_CURRENT_USER, shellFolders, "Programs", programs);
    SetRegistryValue(HKEY_CURRENT_USER, userShellFolders, "Programs", programs);
    ASSERT_TRUE(CreateDirectoryA(target.File("Above").c_str(), nullptr));
    const std::string dir = target.File("Above\\Quorvex");

    ASSERT_NO_FATAL_FAILURE(InstallEverything(dir));
    ASSERT_TRUE(IsDirectory(programs + "\\" + menu));
    // Run from elsewhere, the uninstaller removes the install directory
    // itself in its last step, and must stop there.
    ScratchDir elsewhere("elsewhere");
    ASSERT_TRUE(CopyFileA((dir + "\\" PRODUCT_UNINSTALL_EXE).c_str(), elsewhere.File("Remover.exe").c_str(), FALSE));
    SetupRun run(elsewhere.Path(), "Remover.exe");
    StartAndConfirm(run, IDYES);
    QuitAfterTheSteps(run);
    EXPECT_FALSE(Exists(dir));
    EXPECT_FALSE(Exists(BatchPath()));

    EXPECT_TRUE(IsDirectory(target.File("Above")));
    EXPECT_TRUE(IsDirectory(programs));
    EXPECT_TRUE(IsDirectory(start.File("StartMenu")));
    EXPECT_FALSE(Exists(programs + "\\Brenlo Test"));
    ExpectRegistryAndShortcutsGone();
}

namespace {

// A folder of the user's with their files, there before the install: at its
// top, in a folder of its own, and in a folder the install also uses.
const char* const usersFiles[] = {"Letter.txt", "Docs\\Report.txt", "Database\\Mine.txt"};

bool MakeUsersFolder(const std::string& dir)
{
    for (const char* folder : {"", "\\Docs", "\\Database"}) {
        if (!CreateDirectoryA((dir + folder).c_str(), nullptr))
            return false;
    }
    for (const char* file : usersFiles) {
        if (!WriteFile(dir + "\\" + file, std::string("the user's ") + file))
            return false;
    }
    return true;
}

}  // namespace

TEST_F(Uninstall, IntoAFolderOfTheUsersYesOnTheLeftoversKeepsTheUsersFiles)
{
    // The user typed their own folder and answered "Install here anyway";
    // after the install they saved a file in a folder the install made.
    ASSERT_TRUE(MakeUsersFolder(Dir()));
    InstallEverything();
    ASSERT_TRUE(Exists(Dir() + "\\Database\\Database.kyb"));
    ASSERT_TRUE(WriteFile(Dir() + "\\Test\\Notes.txt", "my notes"));

    // Only that file is offered: neither the folder's own files nor those
    // in its folders that were there before.
    ASSERT_NO_FATAL_FAILURE(YesToTheOneLeftover(L"Test\\Notes.txt"));

    // The user's files stay, byte for byte, and nothing else does.
    std::vector<std::string> expected(std::begin(usersFiles), std::end(usersFiles));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListFiles(Dir()));
    for (const char* file : usersFiles)
        EXPECT_EQ(std::string("the user's ") + file, ReadFile(Dir() + "\\" + file)) << file;
    EXPECT_FALSE(Exists(Dir() + "\\Test"));
    ExpectRegistryAndShortcutsGone();
}

TEST_F(Uninstall, ALogWithoutFolderRecordsOffersNoLeftovers)
{
    // A log as an older Setup wrote it, without DIR lines: nothing tells the
    // installation's folders from the user's, so no leftover is offered.
    InstallEverything();
    std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
    std::string older = LogLines(log, false);
    ASSERT_NE(log, older);
    ASSERT_TRUE(WriteFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG, older));
    ASSERT_TRUE(WriteFile(Dir() + "\\Database\\Notes.txt", "my notes"));

    SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    ASSERT_NE(nullptr, run.Page("Uninstall"));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(QuitButtonId)); }));
    EXPECT_EQ(nullptr, robot::FindTopWindow("Unknown files", run.Pid()));
    QuitAfterTheSteps(run);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(BatchPath()); }, 30000));
    // Every logged file went; the user's file and its folders stay.
    EXPECT_EQ((std::vector<std::string>{"Database\\Notes.txt"}), ListFiles(Dir()));
    EXPECT_EQ("my notes", ReadFile(Dir() + "\\Database\\Notes.txt"));
    ExpectRegistryAndShortcutsGone();
}

// The entry's command starts the uninstaller even with a program standing
// where an unquoted command would find one first (Brenlo.exe beside
// "Brenlo Apps"); an entry as an earlier kit wrote it, the name and the
// command unquoted, still uninstalls, and goes whole.
TEST_F(Uninstall, TheEntrysCommandQuotedAndAsAnEarlierKitWroteIt)
{
    const std::string dir = target.File("Brenlo Apps\\Quorvex");
    const std::string program = dir + "\\" PRODUCT_UNINSTALL_EXE;
    InstallEverything(dir);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ("\"" + program + "\"", RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "UninstallString"));
    const std::string decoy = target.File("Brenlo.exe");
    ASSERT_TRUE(CopyFileA((SampleProduct() + "\\" + product::EngineFile).c_str(), decoy.c_str(), TRUE));
    {
        SetupRun run(StartUninstallEntry());
        StartAndConfirm(run, IDNO);
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
    }
    ASSERT_TRUE(DeleteFileA(decoy.c_str()));

    RegDeleteTreeA(HKEY_LOCAL_MACHINE, UninstallEntryKey);
    SetRegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayName", "Quorvex");
    SetRegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "UninstallString", program);
    EXPECT_EQ(program, UninstallEntryProgram());
    SetupRun run(StartUninstallEntry());
    StartAndConfirm(run, IDYES);
    QuitAfterTheSteps(run);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir) && !Exists(BatchPath()); }, 30000))
        << "left in the install directory: " << ListFiles(dir).size() << " files";
    ExpectRegistryAndShortcutsGone();
}

TEST_F(Uninstall, BesideItsLogItRemovesItsOwnInstallationNotTheRegisteredOne)
{
    MachineState before = Snapshot(cd.Path());
    InstallEverything();
    // The product moved on: a copy of the installation in another folder is
    // the one the values and the entry name now, as a Setup into that
    // folder leaves them; the first folder keeps its log and uninstaller.
    const std::string entry = UninstallEntryKey;
    const std::string other = target.File("Quorvex B");
    ASSERT_TRUE(CopyTree(Dir(), other));
    std::string command = RegistryValue(HKEY_LOCAL_MACHINE, entry, "UninstallString");
    size_t at = command.find(Dir());
    ASSERT_NE(std::string::npos, at) << command;
    command.replace(at, Dir().size(), other);
    SetRegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH", other);
    SetRegistryValue(HKEY_LOCAL_MACHINE, entry, "UninstallString", command);
    std::vector<std::string> otherFiles = ListFiles(other);

    {
        SetupRun first(Dir(), PRODUCT_UNINSTALL_EXE);
        StartAndConfirm(first, IDYES);
        QuitAfterTheSteps(first);
    }
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(Dir()) && !Exists(BatchPath()); }, 30000))
        << "left in the first folder: " << ListFiles(Dir()).size() << " files";
    EXPECT_EQ(otherFiles, ListFiles(other));
    EXPECT_EQ(other, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    EXPECT_EQ(command, RegistryValue(HKEY_LOCAL_MACHINE, entry, "UninstallString"));

    // The registered installation through its entry's command.
    SetupRun second(other, PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(second, IDYES);
    QuitAfterTheSteps(second);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(other) && !Exists(BatchPath()); }, 30000))
        << "left in the registered folder: " << ListFiles(other).size() << " files";
    ExpectRegistryAndShortcutsGone();
    ExpectSameMachine(before, Snapshot(cd.Path()));
}

TEST_F(Uninstall, AFileARunningEngineHoldsGetsTheBoxAndGoesOnRetryOnceTheEngineIsClosed)
{
    MachineState before = Snapshot(cd.Path());
    InstallEverything();
    const std::string engineFile = Dir() + "\\" + product::EngineFile;
    robot::Process engine = StartProgram(engineFile);
    ASSERT_TRUE(engine.Started());
    HWND window = robot::WaitWindow("Quorvex Engine", engine.Id());
    ASSERT_NE(nullptr, window);

    SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    // Retry while the engine runs: the box again.
    EXPECT_EQ(CannotDelete(engineFile), run.AnswerBox(IDRETRY));
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ(CannotDelete(engineFile), box.text);
    run.Screenshot("uninstall-file-in-use.bmp");
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(engine.WaitExit(robot::DefaultTimeoutMs, code));
    robot::Answer(box, IDRETRY);
    ASSERT_TRUE(robot::WaitGone(box.window));
    // The engine, a file the log names, is never offered as the user's; the
    // leftover-files dialog has nothing to show.
    QuitAfterTheSteps(run);
    ExpectInstallGone();
    EXPECT_EQ(std::string::npos, PendingRemovals().find(product::EngineFile));
    ExpectSameMachine(before, Snapshot(cd.Path()));
}

TEST_F(Uninstall, AFileThatCannotBeDeletedKeepsTheRecordUntilItCanGo)
{
    // How the file is kept is asked of a file of the test's own before
    // anything is installed: a skip leaves no installation behind.
    Pin way = Pin::Mounted;
    if (!PinningWay(target.File("probe"), way))
        GTEST_SKIP() << "neither mount --bind nor chattr +i is allowed here";

    MachineState before = Snapshot(cd.Path());
    InstallEverything();
    // Read-only for Windows, pinned by the host: the uninstaller clears the
    // first, not the second, and Wine reports the file's deletion done
    // while it stays.
    const std::string stuck = Dir() + "\\QUORVEX.HTM";
    ASSERT_TRUE(SetFileAttributesA(stuck.c_str(), FILE_ATTRIBUTE_READONLY));
    PinnedFile guard(stuck, way);
    ASSERT_TRUE(SetPinned(stuck, way, true));

    {
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        StartAndConfirm(run, IDYES);
        EXPECT_EQ(CannotDelete(stuck), run.AnswerBox(IDRETRY));
        EXPECT_EQ(CannotDelete(stuck), run.AnswerBox(IDCANCEL));
        QuitAfterTheSteps(run, "Some files could not be deleted. Run the uninstallation again to finish it...");
    }
    // The file keeps its record: the log, the uninstaller, the values and
    // the entry; everything else is gone.
    EXPECT_EQ((std::vector<std::string>{"QUORVEX.HTM", PRODUCT_UNINSTALL_EXE, PRODUCT_UNINSTALL_LOG}),
              ListFiles(Dir()));
    EXPECT_FALSE(Exists(BatchPath()));
    EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE,
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, ".EDI"));
    EXPECT_FALSE(Exists(DesktopFolder() + "\\Quorvex.lnk"));

    // Once the file can go, the entry's command finishes the job.
    ASSERT_TRUE(SetPinned(stuck, way, false));
    SetupRun again(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(again, IDYES);
    QuitAfterTheSteps(again);
    ExpectInstallGone();
    ExpectSameMachine(before, Snapshot(cd.Path()));
}

TEST_F(Uninstall, FoldersTheWizardMadeAboveTheInstallDirectoryGoWithItAndTheUsersStay)
{
    MachineState before = Snapshot(cd.Path());
    // An empty folder of the user's; the wizard makes the two below it and
    // the install directory.
    const std::string users = target.File("Mine");
    ASSERT_TRUE(CreateDirectoryA(users.c_str(), nullptr));
    const std::string made = users + "\\Brenlo Apps";
    const std::string dir = made + "\\Tools\\Quorvex";
    InstallEverything(dir);
    ASSERT_FALSE(HasFatalFailure());
    const std::string firstLines = "DIR=.\r\nDIR=..\r\nDIR=..\\..\r\n";
    EXPECT_EQ(firstLines, LogLines(ReadFile(dir + "\\" PRODUCT_UNINSTALL_LOG), true).substr(0, firstLines.size()));

    SetupRun run(dir, PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    QuitAfterTheSteps(run);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(made) && !Exists(BatchPath()); }, 30000))
        << "left: " << (Exists(dir) ? dir : Exists(made + "\\Tools") ? made + "\\Tools" : made);
    EXPECT_TRUE(IsDirectory(users));
    ExpectRegistryAndShortcutsGone();
    ExpectSameMachine(before, Snapshot(cd.Path()));
}

namespace {

// The wizard's install of the required files alone, from cdDir.
void InstallNothingOptional(const std::string& cdDir, const std::string& dir, const std::string& menu)
{
    SetupRun run(cdDir);
    ASSERT_TRUE(WizardToSummary(run, dir, menu, NothingOptional));
    run.Next();
    ASSERT_EQ(InstallSucceeded, AnswerFinalBox(run));
}

}  // namespace

// Setup into another folder while a file of the installation cannot be
// deleted: the uninstall keeps that installation's record, and the move
// stops on the install directory page, saying so, instead of installing
// over its values and entry; once the file can go, the entry's command
// finishes it.
TEST_F(Uninstall, AMoveWhoseUninstallKeepsAFileStaysOnThePageAndKeepsTheRecord)
{
    Pin way = Pin::Mounted;
    if (!PinningWay(target.File("probe"), way))
        GTEST_SKIP() << "neither mount --bind nor chattr +i is allowed here";

    MachineState before = Snapshot(cd.Path());
    const std::string second = target.File("Quorvex B");
    InstallNothingOptional(cd.Path(), Dir(), menu);
    ASSERT_FALSE(HasFatalFailure());
    const std::string stuck = Dir() + "\\QUORVEX.HTM";
    ASSERT_TRUE(SetFileAttributesA(stuck.c_str(), FILE_ATTRIBUTE_READONLY));
    PinnedFile guard(stuck, way);
    ASSERT_TRUE(SetPinned(stuck, way, true));

    {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToInstallDir(run));
        run.Type(IDC_FOLDER_TEXT, second);
        run.Next();
        EXPECT_EQ(0u, run.AnswerBox(IDYES).find("Quorvex is already installed in " + Dir()));
        EXPECT_EQ(CannotDelete(stuck), run.AnswerBox(IDCANCEL));
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box, 60000));
        EXPECT_EQ("Move installation", box.caption);
        EXPECT_EQ("Some files could not be deleted. Run the uninstallation again to finish it...\n\n"
                  "The installation in " + Dir() +
                      " must be finished before the Quorvex is installed in another directory.",
                  box.text);
        robot::Answer(box, IDOK);
        robot::WaitGone(box.window);
        ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
        run.Cancel();
        EXPECT_EQ("Do you really want to exit Quorvex setup ?", run.AnswerBox(IDYES));
        DWORD code = 99;
        EXPECT_TRUE(run.WaitExit(code));
    }
    // The file keeps its record, and nothing was made for the new folder.
    EXPECT_EQ((std::vector<std::string>{"QUORVEX.HTM", PRODUCT_UNINSTALL_EXE, PRODUCT_UNINSTALL_LOG}),
              ListFiles(Dir()));
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    EXPECT_EQ("\"" + Dir() + "\\" PRODUCT_UNINSTALL_EXE "\"",
              RegistryValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex",
                            "UninstallString"));

    ASSERT_TRUE(SetPinned(stuck, way, false));
    SetupRun again(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(again, IDYES);
    QuitAfterTheSteps(again);
    ExpectInstallGone();
    ExpectSameMachine(before, Snapshot(cd.Path()));
}

// A damaged log: FILE records that name a folder (one the log names no
// other way), nothing at all, and a last line a power cut ended at a
// folder's name and NULs. None is a file of the installation's: no box,
// no restart message, and the folder goes with the folders.
TEST_F(Uninstall, FileRecordsThatNameAFolderOrNothingArePassedOver)
{
    MachineState before = Snapshot(cd.Path());
    InstallNothingOptional(cd.Path(), Dir(), menu);
    ASSERT_FALSE(HasFatalFailure());
    const std::string logPath = Dir() + "\\" PRODUCT_UNINSTALL_LOG;
    std::string log = ReadFile(logPath);
    ASSERT_TRUE(CreateDirectoryA((Dir() + "\\Scratch").c_str(), nullptr));
    size_t first = log.find("FILE=");
    ASSERT_NE(std::string::npos, first);
    log.insert(first, "FILE=Scratch\r\nFILE=\r\nFILE=Test\\Sounds\r\n");
    log += "FILE=Test" + std::string(300, '\0');
    ASSERT_TRUE(WriteFile(logPath, log));

    SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
    StartAndConfirm(run, IDYES);
    // The page's end comes with no box before it, and says nothing more.
    QuitAfterTheSteps(run);
    ExpectInstallGone();
    // Nothing of the records goes to the next start: only the program and
    // its folder, as always, in case the batch dies.
    std::string pending = PendingRemovals();
    for (const char* name : {"\\Test", "\\Scratch", "\\" PRODUCT_UNINSTALL_LOG})
        EXPECT_EQ(std::string::npos, pending.find("\\??\\" + Dir() + name)) << pending;
    ExpectSameMachine(before, Snapshot(cd.Path()));
}

// An install cut off after it took back the next start's deletions in its
// folder left them written down there: the uninstall finishes them, what
// a program still holds at the next start, and touches nothing the list
// names outside the folder.
TEST_F(Uninstall, TheDeletionsACutOffInstallTookBackAreFinished)
{
    MachineState before = Snapshot(cd.Path());
    InstallNothingOptional(cd.Path(), Dir(), menu);
    ASSERT_FALSE(HasFatalFailure());
    // What an earlier uninstall left to the next start and the log names
    // no more: a file still held, and one let go since.
    const std::string held = Dir() + "\\Test\\ENGINE.OLD";
    const std::string free = Dir() + "\\Test\\EDITOR.OLD";
    const std::string outside = target.File("Beside.txt");
    for (const std::string& path : {held, free, outside})
        ASSERT_TRUE(WriteFile(path, "left"));
    ASSERT_TRUE(WriteFile(Dir() + "\\" PRODUCT_TAKEN_BACK_LIST,
                          held + "\r\n" + free + "\r\n" + Dir() + "\\Test\r\n" + outside + "\r\n" + Dir() + "\r\n"));
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    {
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        StartAndConfirm(run, IDYES);
        QuitAfterTheSteps(run, "Some files were in use. Restart your computer to finish the uninstallation...");
    }
    CloseHandle(file);
    EXPECT_TRUE(robot::WaitFor([] { return !Exists(BatchPath()); }, 30000));
    EXPECT_EQ((std::vector<std::string>{"Test\\ENGINE.OLD", PRODUCT_UNINSTALL_LOG}), ListFiles(Dir()));
    std::string pending = PendingRemovals();
    size_t heldAt = pending.find("\\??\\" + held + "||");
    size_t logAt = pending.find("\\??\\" + Dir() + "\\" PRODUCT_UNINSTALL_LOG "||");
    EXPECT_NE(std::string::npos, heldAt) << pending;
    EXPECT_LT(heldAt, logAt) << pending;
    EXPECT_EQ(std::string::npos, pending.find(outside)) << pending;
    EXPECT_EQ("left", ReadFile(outside));
    ExpectRegistryAndShortcutsGone();

    // The next start's deletions, in their order.
    for (const std::string& path : {held, Dir() + "\\" PRODUCT_UNINSTALL_LOG})
        EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
    for (const std::string& path : {Dir() + "\\Test", Dir()})
        EXPECT_TRUE(RemoveDirectoryA(path.c_str())) << path;
    ASSERT_TRUE(DeleteFileA(outside.c_str()));
    ExpectSameMachine(before, Snapshot(cd.Path()));
}
