// Both programs as a screen reader meets them: from this process, every
// window's controls are asked for their accessible objects
// (AccessibleObjectFromWindow), as Narrator, NVDA or JAWS ask, and each
// control's role, name, state and default action are listed and checked.
//
// What Wine's own proxies cannot show: the roles of standard controls
// (Windows' proxies make a button a push button, an edit a text; Wine
// gives most a generic "client" role) and their checked states. The
// objects the kit answers with itself (the launcher's links, the pictures,
// the named fields, the copy's bar) say the same under Wine as on Windows,
// and every name is checked.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "autorun/resources/AutorunResource.h"
#include "install/CopyStage.h"
#include "tests/e2e/FaultCd.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

// What a reader learns of one control.
struct Heard {
    HWND window = nullptr;
    int id = 0;
    std::string className;
    bool reached = false;  // an accessible object answered
    long role = 0;
    std::wstring name;
    bool hasName = false;
    long state = 0;
    std::wstring action;
    std::wstring value;
};

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

VARIANT Self()
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// The accessible object of a control's client area; null when none answers.
IAccessible* ObjectOf(HWND window)
{
    IAccessible* object = nullptr;
    // __uuidof: mingw-w64's IID_IAccessible reads as a wrong GUID.
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

bool TakeText(HRESULT hr, BSTR text, std::wstring& out)
{
    bool has = hr == S_OK && text != nullptr;
    out = has ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return has;
}

Heard Hear(HWND window)
{
    Heard heard;
    heard.window = window;
    heard.id = GetDlgCtrlID(window);
    heard.className = robot::ClassName(window);
    IAccessible* object = ObjectOf(window);
    if (object == nullptr)
        return heard;
    heard.reached = true;
    VARIANT self = Self();
    BSTR text = nullptr;
    HRESULT hr = object->get_accName(self, &text);
    heard.hasName = TakeText(hr, text, heard.name);
    text = nullptr;
    hr = object->get_accDefaultAction(self, &text);
    TakeText(hr, text, heard.action);
    text = nullptr;
    hr = object->get_accValue(self, &text);
    TakeText(hr, text, heard.value);
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4)
        heard.role = v.lVal;
    VariantClear(&v);
    if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4)
        heard.state = v.lVal;
    VariantClear(&v);
    object->Release();
    return heard;
}

std::string RoleText(long role)
{
    char text[64] = "";
    GetRoleTextA(static_cast<DWORD>(role), text, sizeof text);
    return text;
}

std::string StateText(long state)
{
    std::string text;
    for (long bit = 1; bit != 0 && bit <= STATE_SYSTEM_HASPOPUP; bit <<= 1) {
        if ((state & bit) == 0)
            continue;
        char one[64] = "";
        GetStateTextA(static_cast<DWORD>(bit), one, sizeof one);
        text += (text.empty() ? "" : "|") + std::string(one);
    }
    return text.empty() ? "normal" : text;
}

// Every visible control below window, in the order a reader's walk takes
// them: the order of the children (which the system's proxies follow),
// a panel's controls in its place.
void Walk(HWND window, std::vector<HWND>& controls)
{
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        if (robot::ClassName(child) == "#32770") {
            Walk(child, controls);
            continue;
        }
        controls.push_back(child);
    }
}

// A value as the listing shows it: its first line, at most 40 characters.
std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    return line.size() > 40 ? line.substr(0, 40) + "..." : line;
}

// A window's controls as a reader hears them, listed in the test's output.
std::vector<Heard> Listen(HWND window, const std::string& what)
{
    std::vector<HWND> controls;
    Walk(window, controls);
    std::vector<Heard> heard;
    printf("[ reader ] %s, \"%s\"\n", what.c_str(), robot::Text(window).c_str());
    for (HWND control : controls) {
        heard.push_back(Hear(control));
        const Heard& h = heard.back();
        printf("[ reader ]   %5d %-16s %-14s name=%s%s%s state=%s%s%s%s\n", h.id, h.className.c_str(),
               RoleText(h.role).c_str(), h.hasName ? "\"" : "", h.hasName ? Utf8(h.name).c_str() : "(none)",
               h.hasName ? "\"" : "", StateText(h.state).c_str(), h.action.empty() ? "" : " action=",
               Utf8(h.action).c_str(), h.value.empty() ? "" : (" value=" + FirstLine(Utf8(h.value))).c_str());
    }
    fflush(stdout);
    return heard;
}

bool TakesFocus(HWND control)
{
    return (GetWindowLongPtrA(control, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowVisible(control) &&
           IsWindowEnabled(control);
}

bool IsPicture(const Heard& h)
{
    LONG_PTR style = GetWindowLongPtrA(h.window, GWL_STYLE);
    return (h.className == "Static" && (style & SS_TYPEMASK) == SS_BITMAP) || h.className == "SysAnimate32";
}

// A visible text as a reader says it: without the & that marks the key.
std::string WithoutKeyMarker(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// What a window must say: the names of the fields whose name is not their
// own text (by control id), and of its pictures in reading order ("" for a
// picture left out of the reading).
struct Expected {
    std::map<int, std::string> fieldNames;
    std::vector<std::string> pictures;
};

// The checks of every window: no name a resource number; every control
// that takes focus named by its visible text or its label; every picture a
// graphic, named or left out; the focus's reading order that of the screen
// and of the Tab key.
void ExpectSaysWhatItShows(HWND window, const std::string& what, const Expected& expected)
{
    SCOPED_TRACE(what);
    std::vector<Heard> heard = Listen(window, what);
    ASSERT_FALSE(heard.empty());
    std::vector<std::string> pictures;
    std::vector<HWND> focusable;
    for (const Heard& h : heard) {
        SCOPED_TRACE("control " + std::to_string(h.id) + " " + h.className);
        EXPECT_TRUE(h.reached) << "no accessible object";
        // A template's picture reads back as U+FFFF and its number.
        EXPECT_EQ(std::wstring::npos, h.name.find(L'\xFFFF')) << Utf8(h.name);
        if (IsPicture(h)) {
            EXPECT_EQ(ROLE_SYSTEM_GRAPHIC, h.role) << RoleText(h.role);
            pictures.push_back(Utf8(h.name));
            if (h.name.empty()) {
                EXPECT_FALSE(h.hasName) << "a picture left out has no name at all";
                EXPECT_EQ(0, h.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED));
            }
            continue;
        }
        if (!TakesFocus(h.window))
            continue;
        focusable.push_back(h.window);
        auto field = expected.fieldNames.find(h.id);
        std::string want = field != expected.fieldNames.end() ? field->second
                                                               : WithoutKeyMarker(robot::Text(h.window));
        if (field == expected.fieldNames.end()) {
            EXPECT_TRUE(h.className == "Button" || h.className == "Static")
                << "a field with no name expected of it";
        }
        EXPECT_EQ(want, Utf8(h.name));
        EXPECT_NE(0, h.state & STATE_SYSTEM_FOCUSABLE) << StateText(h.state);
    }
    EXPECT_EQ(expected.pictures, pictures);

    // Reading order against the screen: each control that takes focus
    // comes after the one before it, lower down, or in the same row to its
    // right. And against Tab: the dialog manager's next tab stop is the
    // next in the reading, round to the first.
    for (size_t i = 0; i + 1 < focusable.size(); ++i) {
        RECT a;
        RECT b;
        GetWindowRect(focusable[i], &a);
        GetWindowRect(focusable[i + 1], &b);
        bool sameRow = b.top < a.bottom && a.top < b.bottom;
        EXPECT_TRUE(sameRow ? b.left > a.left : b.top >= a.bottom)
            << GetDlgCtrlID(focusable[i]) << " then " << GetDlgCtrlID(focusable[i + 1]);
    }
    for (size_t i = 0; i < focusable.size() && focusable.size() > 1; ++i) {
        HWND next = GetNextDlgTabItem(window, focusable[i], FALSE);
        EXPECT_EQ(focusable[(i + 1) % focusable.size()], next)
            << "Tab from " << GetDlgCtrlID(focusable[i]) << " goes to " << GetDlgCtrlID(next);
    }
}

// The names the components page gives its size fields and the total.
Expected ComponentsNames()
{
    return {{{IDC_ENGINE_SIZE, "Quorvex Engine size"},
             {IDC_EDITOR_SIZE, "Quorvex Editor size"},
             {IDC_DATABASE_SIZE, "Example database size"},
             {IDC_REALTIME_CLIP_SIZE, "Real time Quorvex video clip size"},
             {IDC_MPEG_CLIP_SIZE, "MPEG Quorvex video clip size"},
             {IDC_MEDIA_FILES_SIZE, "Example media files size"},
             {IDC_TOTAL_SIZE, "Necessary disk space"}},
            {"", ""}};
}

// A bar's value as a reader hears it ("45%"), in percent; -1 when it is
// no percentage.
int PercentOf(const std::wstring& value)
{
    wchar_t* end = nullptr;
    long percent = wcstol(value.c_str(), &end, 10);
    return end != value.c_str() && end[0] == L'%' && end[1] == 0 ? static_cast<int>(percent) : -1;
}

// The strip and the animation of every page's frame say nothing.
const std::vector<std::string> FramePictures = {"", ""};

class Accessibility : public ::testing::Test {
protected:
    static void SetUpTestSuite() { comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    static void TearDownTestSuite()
    {
        if (comInitialised)
            CoUninitialize();
    }

    void SetUp() override
    {
        std::string missing = MissingSample();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menuFolder);
    }
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menuFolder);
    }

    // A copy of the sample CD with this build's launcher and Setup.
    bool LayOutCd(const std::string& dir) const
    {
        return CopySampleCd(dir) &&
               CopyFileA(KIT_BUILT_AUTORUN, (dir + "\\autorun.exe").c_str(), FALSE) != 0;
    }

    static bool comInitialised;
    ScratchDir target{"reader-target"};
    const std::string installDir = target.File("Quorvex");
    const std::string menuFolder = "Quorvex Reader";
};

bool Accessibility::comInitialised = false;

// Calls the default action of a control through its accessible object.
HRESULT DoDefaultAction(HWND control)
{
    IAccessible* object = ObjectOf(control);
    if (object == nullptr)
        return E_FAIL;
    HRESULT hr = object->accDoDefaultAction(Self());
    object->Release();
    return hr;
}

}  // namespace

TEST_F(Accessibility, TheLaunchersLinksArePushButtonsWhoseDefaultActionIsTheClick)
{
    ScratchDir cd("reader-cd");
    ASSERT_TRUE(LayOutCd(cd.Path()));
    Expected launcher{{}, {"Quorvex, multimedia authoring, by Brenlo"}};

    // Quit, by its default action: the launcher ends and starts nothing.
    robot::Process first = StartProgram(cd.File("autorun.exe"), cd.Path());
    HWND window = robot::WaitWindow("Quorvex - Autorun", first.Id());
    ASSERT_NE(nullptr, window);
    HWND install = robot::Control(window, IDC_INSTALL);
    HWND quit = robot::Control(window, IDC_QUIT);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Focus(window) == install; }));
    ExpectSaysWhatItShows(window, "launcher", launcher);
    for (HWND link : {install, quit}) {
        Heard h = Hear(link);
        SCOPED_TRACE(Utf8(h.name));
        EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, h.role) << RoleText(h.role);
        EXPECT_EQ(L"Press", h.action);
        EXPECT_EQ(link == install, (h.state & STATE_SYSTEM_FOCUSED) != 0) << StateText(h.state);
        EXPECT_EQ(0, h.state & STATE_SYSTEM_HOTTRACKED) << StateText(h.state);
    }
    EXPECT_EQ(L"Install", Hear(install).name);
    EXPECT_EQ(L"Quit", Hear(quit).name);

    // The mouse over QUIT: hot-tracked while it stays.
    RECT r;
    GetClientRect(quit, &r);
    PostMessageA(quit, WM_MOUSEMOVE, 0, MAKELPARAM(r.right / 2, r.bottom / 2));
    EXPECT_TRUE(robot::WaitFor([&] { return (Hear(quit).state & STATE_SYSTEM_HOTTRACKED) != 0; }));
    PostMessageA(quit, WM_MOUSEMOVE, 0, MAKELPARAM(r.right + 10, r.bottom + 10));
    EXPECT_TRUE(robot::WaitFor([&] { return (Hear(quit).state & STATE_SYSTEM_HOTTRACKED) == 0; }));

    EXPECT_EQ(S_OK, DoDefaultAction(quit));
    DWORD code = 99;
    ASSERT_TRUE(first.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(nullptr, robot::FindTopWindow("Quorvex - Setup"));

    // Install, by its default action: Setup starts and the launcher ends.
    robot::Process second = StartProgram(cd.File("autorun.exe"), cd.Path());
    window = robot::WaitWindow("Quorvex - Autorun", second.Id());
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(S_OK, DoDefaultAction(robot::Control(window, IDC_INSTALL)));
    ASSERT_TRUE(second.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_EQ(0u, code);
    HWND background = robot::WaitWindow("Quorvex - Setup");
    ASSERT_NE(nullptr, background);
    DWORD pid = 0;
    GetWindowThreadProcessId(background, &pid);
    SetupRun run(robot::Process::Open(pid));
    ASSERT_EQ(PageKind::Splash, KindOf(run.Page()));
    run.Cancel();
    EXPECT_EQ(0u, run.AnswerBox(IDYES).find("Do you really want to exit"));
    ASSERT_TRUE(run.WaitExit(code));
}

TEST_F(Accessibility, EveryWindowOfTheInstallAndTheUninstallSaysWhatItShows)
{
    ScratchDir cd("reader-cd");
    ASSERT_TRUE(LayOutCd(cd.Path()));
    SetupRun run(cd.Path());
    ASSERT_TRUE(run.Started());

    HWND page = run.Page();
    ASSERT_EQ(PageKind::Splash, KindOf(page));
    ExpectSaysWhatItShows(page, "splash", {{}, {"", "", "Quorvex Setup, by Brenlo"}});
    run.Next();

    page = run.Page();
    ASSERT_EQ(PageKind::Licence, KindOf(page));
    robot::Click(run.Control(IDC_LICENCE_YES));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(IDC_NEXT)); }));
    ExpectSaysWhatItShows(page, "licence", {{{IDC_LICENCE_TEXT, "License"}}, FramePictures});
    EXPECT_FALSE(Hear(run.Control(IDC_LICENCE_TEXT)).value.empty());
    run.Next();

    // The folder fields are named by the text above them.
    page = run.Page();
    ASSERT_EQ(PageKind::InstallDir, KindOf(page));
    ExpectSaysWhatItShows(page, "install directory",
                          {{{IDC_FOLDER_TEXT, "Select the directory where you want the Quorvex to be installed."}},
                           FramePictures});
    run.Type(IDC_FOLDER_TEXT, installDir);
    run.Next();

    page = run.Page();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(page));
    ExpectSaysWhatItShows(page, "menu folder",
                          {{{IDC_FOLDER_TEXT, "Select the folder to use for shortcuts in the Start Menu."}},
                           FramePictures});
    run.Type(IDC_FOLDER_TEXT, menuFolder);
    run.Next();

    page = run.Page();
    ASSERT_EQ(PageKind::Components, KindOf(page));
    ExpectSaysWhatItShows(page, "components", ComponentsNames());
    // The value a reader says after the name is the field's text.
    EXPECT_EQ(Wide(robot::Text(run.Control(IDC_ENGINE_SIZE))), Hear(run.Control(IDC_ENGINE_SIZE)).value);
    // The fewest files: the install writes its log through to the disk at
    // every one.
    ChooseComponents(run, NothingOptional);

    page = run.Page();
    ASSERT_EQ(PageKind::Summary, KindOf(page));
    ExpectSaysWhatItShows(page, "summary",
                          {{{IDC_SUMMARY_DIR, "Install directory:"},
                            {IDC_SUMMARY_MENU, "Menu folder:"},
                            {IDC_TOTAL_SIZE, "Necessary disk space:"}},
                           FramePictures});
    run.Next();

    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box, 120000));
    ASSERT_EQ(InstallSucceeded, box.text);
    ExpectSaysWhatItShows(box.window, "final box", {});
    robot::Answer(box, IDOK);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitExit(code));
    EXPECT_EQ(0u, code);

    // The uninstall: its question, the leftover files, its last page.
    ASSERT_TRUE(WriteFile(installDir + "\\Notes.txt", "my notes"));
    SetupRun remover(installDir, PRODUCT_UNINSTALL_EXE);
    ASSERT_TRUE(remover.Box(box));
    ASSERT_EQ(ConfirmUninstall, box.text);
    ExpectSaysWhatItShows(box.window, "uninstall question", {});
    robot::Answer(box, IDYES);
    HWND leftovers = robot::WaitWindow("Unknown files", remover.Pid(), 60000);
    ASSERT_NE(nullptr, leftovers);
    ExpectSaysWhatItShows(leftovers, "unknown files", {{{IDC_UNKNOWN_FILES_LIST, "Detected files:"}}, {}});
    robot::Click(robot::Control(leftovers, IDOK));
    page = remover.Page("Uninstall");
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(robot::Control(page, QuitButtonId)); }));
    ExpectSaysWhatItShows(page, "uninstall page", {{}, FramePictures});
    EXPECT_EQ(L"Quit", Hear(robot::Control(page, QuitButtonId)).name);
    robot::Click(robot::Control(page, QuitButtonId));
    ASSERT_TRUE(remover.WaitExit(code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(installDir); }, 30000)) << installDir;
}

TEST_F(Accessibility, TheCopyBarsValueGrowsAsTheFileIsCopied)
{
    std::string missing = FaultCd::Missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // The MPEG clip, a plain file of many blocks, on a disc whose reads of
    // it fail from a point on: the read error's question stands in front of
    // the copy window, and Setup's thread answers the readers while it does
    // (a read held instead would keep it from answering anything).
    FaultCd disc;
    ASSERT_TRUE(disc.Fill());
    const std::string clip = product::MpegClipFile;
    const uint64_t size = ReadFile(disc.SourceFile(clip)).size();
    ASSERT_GT(size, 8u * CopyBlockSize) << clip;
    const int blocks = static_cast<int>(size / CopyBlockSize + 1);
    SetupRun run(disc.Path());
    ASSERT_TRUE(WizardToSummary(run, installDir, menuFolder, {false, false, false, true}));

    // Damage from a third of the clip on, then, the disc put back with
    // damage from two thirds on, Retry: the copy of the clip starts again
    // and stops further on.
    robot::MessageBoxView box;
    int heard = 0;
    for (uint64_t damage : {size / 3, size * 2 / 3}) {
        SCOPED_TRACE("damage from byte " + std::to_string(damage));
        ASSERT_TRUE(disc.Clear());
        ASSERT_TRUE(disc.Fail(clip, damage, size - damage));
        if (damage == size / 3) {
            run.Next();
        } else {
            robot::Answer(box, IDRETRY);
            ASSERT_TRUE(robot::WaitGone(box.window));
        }
        ASSERT_TRUE(run.Box(box, 60000));
        ASSERT_EQ("Error reading " + disc.Path() + "\\.\\" + clip + "...", box.text);
        HWND copying = robot::FindTopWindow("Copy to " + installDir, run.Pid());
        ASSERT_NE(nullptr, copying);
        ExpectSaysWhatItShows(copying, "copy window", {});
        EXPECT_EQ(L"Copying " + Wide(clip) + L"...", Hear(robot::Control(copying, IDC_COPY_TEXT)).name);

        // The value is the bar's position in its range, the clip's blocks;
        // the bar stands at the block where the damage begins.
        HWND bar = robot::Control(copying, IDC_COPY_PROGRESS_BAR);
        int percent = PercentOf(Hear(bar).value);
        auto position = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
        EXPECT_EQ(0, SendMessageA(bar, PBM_GETRANGE, TRUE, 0));
        EXPECT_EQ(blocks, SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
        EXPECT_EQ(MulDiv(position, 100, blocks), percent) << Utf8(Hear(bar).value);
        EXPECT_GE(position, static_cast<int>(damage / CopyBlockSize));
        EXPECT_LE(position, static_cast<int>((damage + CopyBlockSize - 1) / CopyBlockSize));
        EXPECT_GT(percent, heard) << "the value heard before: " << heard << "%";
        heard = percent;
    }

    // Cancel: nothing of the install stays.
    robot::Answer(box, IDCANCEL);
    ASSERT_TRUE(robot::WaitGone(box.window));
    EXPECT_EQ(InstallAborted, AnswerFinalBox(run));
    EXPECT_FALSE(Exists(installDir));
    EXPECT_TRUE(disc.Clear());
}
