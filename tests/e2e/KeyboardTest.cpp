// The sample CD installed and uninstalled by the keyboard alone, as a user
// without a mouse (or with a screen reader) meets it: every step is a key
// through the system's input queue, sent once the window it is meant for is
// in front with the expected control focused. On every window the order in
// which Tab visits the controls is checked against its table.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "autorun/resources/AutorunResource.h"
#include "core/Product.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

// The most controls a window's tab order may hold before the walk gives up.
constexpr int MaxTabStops = 24;

int IdOf(HWND control)
{
    return control != nullptr ? GetDlgCtrlID(control) : 0;
}

std::string Ids(const std::vector<int>& ids)
{
    std::string text;
    for (int id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

// Waits until window is in front with control focused: the state the next
// key is meant for.
void ExpectFocus(HWND window, int id)
{
    ASSERT_TRUE(robot::BringToFront(window)) << "window never came to the front";
    HWND control = robot::Control(window, id);
    ASSERT_NE(nullptr, control) << id;
    ASSERT_TRUE(robot::WaitFocus(window, control)) << "focus on " << IdOf(robot::Focus(window)) << ", not " << id;
}

// Sends a key once window shows the focus on control id.
void KeyAt(HWND window, int id, UINT key, bool shift = false)
{
    ExpectFocus(window, id);
    robot::SendKey(key, shift);
}

// Tab, from the focused control round to it again: the ids of the controls
// it visits, the first one included. Each Tab waits for the focus to move.
std::vector<int> TabOrder(HWND window)
{
    std::vector<int> order;
    HWND start = robot::Focus(window);
    if (start == nullptr)
        return order;
    order.push_back(IdOf(start));
    HWND at = start;
    for (int i = 0; i < MaxTabStops; ++i) {
        robot::SendKey(VK_TAB);
        HWND previous = at;
        if (!robot::WaitFor([&] { return (at = robot::Focus(window)) != previous && at != nullptr; }))
            break;
        if (at == start)
            return order;
        order.push_back(IdOf(at));
    }
    order.push_back(-1);  // never came round
    return order;
}

void ExpectTabOrder(HWND window, const std::vector<int>& expected)
{
    ASSERT_TRUE(robot::BringToFront(window));
    EXPECT_EQ(Ids(expected), Ids(TabOrder(window)));
}

// Types text as keys: each character's key on the keyboard's layout, with
// Shift where the character needs it; then waits for the field to hold it.
void TypeKeys(HWND field, const std::string& text)
{
    for (char c : text) {
        SHORT key = VkKeyScanA(c);
        ASSERT_NE(-1, key) << "no key gives " << c;
        robot::SendKey(LOBYTE(key), (HIBYTE(key) & 1) != 0);
    }
    EXPECT_TRUE(robot::WaitFor([&] { return robot::Text(field) == text; })) << robot::Text(field);
}

// On a folder page whose field has the focus: selects the field's text
// (End, Shift+Home), types text over it and presses Enter in the field.
void EnterInFolderField(HWND page, const std::string& text)
{
    KeyAt(page, IDC_FOLDER_TEXT, VK_END);
    KeyAt(page, IDC_FOLDER_TEXT, VK_HOME, true);
    TypeKeys(robot::Control(page, IDC_FOLDER_TEXT), text);
    KeyAt(page, IDC_FOLDER_TEXT, VK_RETURN);
}

// A message box of process pid, with the focus on its button id.
robot::MessageBoxView BoxWithFocus(DWORD pid, int id, DWORD timeoutMs = robot::DefaultTimeoutMs)
{
    robot::MessageBoxView box;
    EXPECT_TRUE(robot::WaitMessageBox(box, pid, timeoutMs));
    if (box.window != nullptr)
        ExpectFocus(box.window, id);
    return box;
}

void Screenshot(HWND window, const std::string& name)
{
    EXPECT_TRUE(robot::WaitPainted(window));
    EXPECT_TRUE(robot::SaveScreenshot(robot::ScreenshotPath(name)));
}

POINT CentreOfWindow(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class Keyboard : public SampleCdTest {
protected:
    Keyboard() : SampleCdTest("keys-cd", false) {}
    void SetUp() override
    {
        SampleCdTest::SetUp();
        if (Stopped())
            return;
        RemoveTree(ProgramsFolder() + "\\" + menuFolder);
    }
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menuFolder);
    }

    // The launcher: Tab goes between its two links; Enter on INSTALL starts
    // Setup and ends the launcher. Setup's process.
    robot::Process Launch();
    void Wizard(DWORD pid);
    void Uninstall();

    ScratchDir target{"keys-target"};
    const std::string installDir = target.File("Quorvex");
    const std::string menuFolder = "Quorvex Keys";
};

robot::Process Keyboard::Launch()
{
    robot::Process launcher = StartProgram(cd.File("autorun.exe"), cd.Path());
    EXPECT_TRUE(launcher.Started());
    HWND window = robot::WaitWindow("Quorvex - Autorun", launcher.Id());
    EXPECT_NE(nullptr, window);
    if (window == nullptr)
        return robot::Process();
    ExpectFocus(window, IDC_INSTALL);
    ExpectTabOrder(window, {IDC_INSTALL, IDC_QUIT});
    KeyAt(window, IDC_INSTALL, VK_RETURN);
    DWORD code = 99;
    EXPECT_TRUE(launcher.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_EQ(0u, code);
    HWND background = robot::WaitWindow("Quorvex - Setup");
    EXPECT_NE(nullptr, background);
    DWORD pid = 0;
    GetWindowThreadProcessId(background, &pid);
    return robot::Process::Open(pid);
}

void Keyboard::Wizard(DWORD pid)
{
    // Splash: Next has the focus; Enter is Next.
    HWND page = WaitPage(pid, nullptr);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(PageKind::Splash, KindOf(page));
    ExpectFocus(page, IDC_NEXT);
    ExpectTabOrder(page, {IDC_NEXT, IDC_CANCEL});
    KeyAt(page, IDC_NEXT, VK_RETURN);

    // Licence: Back and Next off, so Cancel has the focus. Tab into the
    // text leaves it at its top with nothing selected; the next Tab goes
    // to the checked answer, "No", and the arrow key to "Yes", which it
    // chooses (an automatic radio button takes the keyboard's focus as a
    // click). Enter is then Next.
    page = WaitPage(pid, page);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(PageKind::Licence, KindOf(page));
    ExpectFocus(page, IDC_CANCEL);
    HWND text = robot::Control(page, IDC_LICENCE_TEXT);
    KeyAt(page, IDC_CANCEL, VK_TAB);
    ExpectFocus(page, IDC_LICENCE_TEXT);
    LRESULT selection = SendMessageA(text, EM_GETSEL, 0, 0);
    EXPECT_EQ(0, LOWORD(selection));
    EXPECT_EQ(0, HIWORD(selection));
    EXPECT_EQ(0, SendMessageA(text, EM_GETFIRSTVISIBLELINE, 0, 0));
    KeyAt(page, IDC_LICENCE_TEXT, VK_TAB);
    ExpectFocus(page, IDC_LICENCE_NO);
    EXPECT_TRUE(robot::Checked(robot::Control(page, IDC_LICENCE_NO)));
    EXPECT_FALSE(robot::Enabled(robot::Control(page, IDC_NEXT)));
    KeyAt(page, IDC_LICENCE_NO, VK_LEFT);
    ExpectFocus(page, IDC_LICENCE_YES);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(robot::Control(page, IDC_NEXT)); }));
    EXPECT_TRUE(robot::Checked(robot::Control(page, IDC_LICENCE_YES)));
    ExpectTabOrder(page, {IDC_LICENCE_YES, IDC_NEXT, IDC_CANCEL, IDC_LICENCE_TEXT});
    // Round the walk, still "Yes", and still the text at its top.
    EXPECT_TRUE(robot::Checked(robot::Control(page, IDC_LICENCE_YES)));
    EXPECT_EQ(0, SendMessageA(text, EM_GETFIRSTVISIBLELINE, 0, 0));
    Screenshot(page, "keys-licence.bmp");
    KeyAt(page, IDC_LICENCE_YES, VK_RETURN);

    // Install directory: the folder picker by Space on Browse, owned by the
    // page and centred on it, and left by Escape; the directory typed, and
    // Enter in the field is Next.
    page = WaitPage(pid, page);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(PageKind::InstallDir, KindOf(page));
    ExpectFocus(page, IDC_NEXT);
    ExpectTabOrder(page, {IDC_NEXT, IDC_CANCEL, IDC_FOLDER_TEXT, IDC_BROWSE});
    std::string before = robot::Text(robot::Control(page, IDC_FOLDER_TEXT));
    KeyAt(page, IDC_NEXT, VK_TAB);
    KeyAt(page, IDC_CANCEL, VK_TAB);
    KeyAt(page, IDC_FOLDER_TEXT, VK_TAB);
    KeyAt(page, IDC_BROWSE, VK_SPACE);
    HWND picker = robot::WaitWindow("Browse for Folder", pid);
    ASSERT_NE(nullptr, picker);
    EXPECT_EQ(page, GetWindow(picker, GW_OWNER));
    EXPECT_TRUE(robot::WaitFor([&] { return !IsWindowEnabled(page); }));
    POINT pickerCentre = CentreOfWindow(picker);
    POINT pageCentre = CentreOfWindow(page);
    EXPECT_LE(abs(pickerCentre.x - pageCentre.x), 1);
    EXPECT_LE(abs(pickerCentre.y - pageCentre.y), 1);
    Screenshot(picker, "keys-folder-picker.bmp");
    ASSERT_TRUE(robot::BringToFront(picker));
    robot::SendKey(VK_ESCAPE);
    ASSERT_TRUE(robot::WaitGone(picker));
    EXPECT_TRUE(robot::WaitFor([&] { return IsWindowEnabled(page) != FALSE; }));
    EXPECT_EQ(before, robot::Text(robot::Control(page, IDC_FOLDER_TEXT)));
    KeyAt(page, IDC_BROWSE, VK_TAB, true);
    EnterInFolderField(page, installDir);

    // Menu folder: Back is on now; Enter in the field is Next.
    page = WaitPage(pid, page);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(PageKind::MenuFolder, KindOf(page));
    EXPECT_TRUE(IsDirectory(installDir));
    ExpectFocus(page, IDC_NEXT);
    ExpectTabOrder(page, {IDC_NEXT, IDC_CANCEL, IDC_FOLDER_TEXT, IDC_BROWSE, IDC_BACK});
    KeyAt(page, IDC_NEXT, VK_TAB);
    KeyAt(page, IDC_CANCEL, VK_TAB);
    EnterInFolderField(page, menuFolder);

    // Components: each box, then its size (read-only fields, which a
    // screen reader reads out on the way), then the total. Space ticks the
    // media files, Enter on the box is Next.
    page = WaitPage(pid, page);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(PageKind::Components, KindOf(page));
    ExpectFocus(page, IDC_NEXT);
    ExpectTabOrder(page, {IDC_NEXT, IDC_CANCEL, IDC_ENGINE, IDC_ENGINE_SIZE, IDC_EDITOR, IDC_EDITOR_SIZE,
                          IDC_DATABASE, IDC_DATABASE_SIZE, IDC_REALTIME_CLIP, IDC_REALTIME_CLIP_SIZE, IDC_MPEG_CLIP,
                          IDC_MPEG_CLIP_SIZE, IDC_MEDIA_FILES, IDC_MEDIA_FILES_SIZE, IDC_TOTAL_SIZE, IDC_BACK});
    for (int id : {IDC_NEXT, IDC_BACK, IDC_TOTAL_SIZE, IDC_MEDIA_FILES_SIZE})
        KeyAt(page, id, VK_TAB, true);
    KeyAt(page, IDC_MEDIA_FILES, VK_SPACE);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Checked(robot::Control(page, IDC_MEDIA_FILES)); }));
    KeyAt(page, IDC_MEDIA_FILES, VK_RETURN);

    // Summary: Enter on Next installs.
    page = WaitPage(pid, page);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(PageKind::Summary, KindOf(page));
    ExpectFocus(page, IDC_NEXT);
    EXPECT_EQ(installDir, robot::Text(robot::Control(page, IDC_SUMMARY_DIR)));
    EXPECT_EQ(menuFolder, robot::Text(robot::Control(page, IDC_SUMMARY_MENU)));
    ExpectTabOrder(page, {IDC_NEXT, IDC_CANCEL, IDC_SUMMARY_DIR, IDC_SUMMARY_MENU, IDC_TOTAL_SIZE, IDC_BACK});
    KeyAt(page, IDC_NEXT, VK_RETURN);

    // The final box: Enter is its OK.
    robot::MessageBoxView box = BoxWithFocus(pid, IDOK, 120000);
    EXPECT_EQ(InstallSucceeded, box.text);
    robot::SendKey(VK_RETURN);
}

void Keyboard::Uninstall()
{
    // A file of the user's, for the leftover-files dialog.
    ASSERT_TRUE(WriteFile(installDir + "\\Database\\Notes.txt", "my notes"));
    robot::Process remover = StartProgram(installDir + "\\" PRODUCT_UNINSTALL_EXE, installDir);
    ASSERT_TRUE(remover.Started());

    // The confirmation: Yes has the focus; Tab goes between Yes and No.
    robot::MessageBoxView box = BoxWithFocus(remover.Id(), IDYES);
    ASSERT_EQ(ConfirmUninstall, box.text);
    ExpectTabOrder(box.window, {IDYES, IDNO});
    KeyAt(box.window, IDYES, VK_RETURN);

    // The leftover files: the list has the focus, Yes is the default, so
    // Enter deletes them.
    HWND leftovers = robot::WaitWindow("Unknown files", remover.Id(), 60000);
    ASSERT_NE(nullptr, leftovers);
    ExpectFocus(leftovers, IDC_UNKNOWN_FILES_LIST);
    ExpectTabOrder(leftovers, {IDC_UNKNOWN_FILES_LIST, IDOK, IDCANCEL});
    KeyAt(leftovers, IDC_UNKNOWN_FILES_LIST, VK_RETURN);
    ASSERT_TRUE(robot::WaitGone(leftovers));

    // The last page: Quit alone is on and has the focus; Enter ends it.
    HWND page = WaitPage(remover.Id(), nullptr, "Uninstall");
    ASSERT_NE(nullptr, page);
    ExpectFocus(page, QuitButtonId);
    EXPECT_EQ("&Quit", robot::Text(robot::Control(page, QuitButtonId)));
    KeyAt(page, QuitButtonId, VK_RETURN);
    DWORD code = 99;
    ASSERT_TRUE(remover.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_EQ(0u, code);
}

}  // namespace

TEST_F(Keyboard, InstallsAndUninstallsTheSampleCdByKeysAlone)
{
    robot::Process setup = Launch();
    ASSERT_TRUE(setup.Started());
    SetupRun run(std::move(setup));
    Wizard(run.Pid());
    if (HasFatalFailure())
        return;
    DWORD code = 99;
    ASSERT_TRUE(run.WaitExit(code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(Exists(installDir + "\\QUORVEX.EXE"));
    EXPECT_TRUE(Exists(installDir + "\\" PRODUCT_UNINSTALL_EXE));
    EXPECT_FALSE(ListFiles(installDir + "\\Samples").empty());  // the media files, ticked by Space
    EXPECT_EQ(installDir, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
    EXPECT_EQ(menuFolder, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "MENU"));
    EXPECT_FALSE(ListFiles(ProgramsFolder() + "\\" + menuFolder).empty());

    Uninstall();
    if (HasFatalFailure())
        return;
    // The self-removal batch ends after the uninstaller.
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(installDir); }, 30000)) << installDir;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey));
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + menuFolder));
}
