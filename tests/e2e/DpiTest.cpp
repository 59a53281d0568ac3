// Both programs on a display of the test environment's DPI (tests/wine/env.sh
// with KIT_DPI): the launcher, the wizard's splash, licence and components
// pages, the copy window, and the uninstaller's windows, each window and
// each picture measured in physical pixels against the same window at 96
// DPI, and every control's text measured, in the font the control holds,
// against the room it has in its dialog.
//
// One run of this program sees one DPI. The run at 96 DPI writes the sizes
// it measured to the file KIT_DPI_SIZES names; a run at another DPI reads
// them and expects d/96 times each, within 5 %. tests/e2e/dpi-test.sh runs
// it at 96, 120, 144 and 192 DPI.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "autorun/resources/AutorunResource.h"
#include "core/Product.h"
#include "tests/e2e/FontProbe.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

// The probe reads other programs' windows in physical pixels: a program
// that is not per-monitor aware would be shown the sizes the system scales
// for it. Set before any window exists.
struct PerMonitorAware {
    PerMonitorAware()
    {
        using SetContext = BOOL(WINAPI*)(HANDLE);
        auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDpiAwarenessContext")));
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
        if (set == nullptr || !set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4))))
            SetProcessDPIAware();
    }
} perMonitorAware;

// A size may differ from its scaled 96-DPI size by this share.
constexpr double SizeTolerance = 0.05;

int DisplayDpi()
{
    const char* value = getenv("KIT_DPI");
    return value != nullptr && atoi(value) > 0 ? atoi(value) : 96;
}

// A top-level window's client area (its frame's caption and edges are the
// system's, drawn at the system's own scale under Wine 8), a control's
// whole window.
SIZE WindowSize(HWND window)
{
    RECT r = {};
    if ((GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0) {
        GetClientRect(window, &r);
        return {r.right, r.bottom};
    }
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

std::string ClassOf(HWND window)
{
    return robot::ClassName(window);
}

// The first picture control (a static showing a bitmap) among window's own
// children; null when there is none.
HWND Picture(HWND window)
{
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if (ClassOf(child) == "Static" && (style & SS_TYPEMASK) == SS_BITMAP)
            return child;
    }
    return nullptr;
}

// The panel of a wizard page: the frame's child dialog.
HWND Body(HWND frame)
{
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "#32770")
            return child;
    return nullptr;
}

// The sizes measured at this DPI, and at 96 DPI from the file.
class Sizes {
public:
    Sizes() : dpi(DisplayDpi())
    {
        const char* file = getenv("KIT_DPI_SIZES");
        path = file != nullptr ? file : "";
        if (dpi == 96 || path.empty())
            return;
        std::ifstream in(path);
        std::string name;
        long cx = 0;
        long cy = 0;
        while (in >> name >> cx >> cy)
            reference[name] = {cx, cy};
    }
    ~Sizes()
    {
        printf("dpi %d: %d of %d size checks hold\n", dpi, held, checked);
        fflush(stdout);
        if (dpi != 96 || path.empty())
            return;
        std::ofstream out(path);
        for (const auto& [name, size] : measured)
            out << name << ' ' << size.cx << ' ' << size.cy << '\n';
    }

    void Expect(const std::string& name, SIZE size)
    {
        measured[name] = size;
        if (dpi == 96)
            return;
        auto found = reference.find(name);
        if (found == reference.end()) {
            ADD_FAILURE() << name << ": no size at 96 DPI in " << path;
            return;
        }
        double wantX = found->second.cx * dpi / 96.0;
        double wantY = found->second.cy * dpi / 96.0;
        bool holds = std::abs(size.cx - wantX) <= wantX * SizeTolerance &&
                     std::abs(size.cy - wantY) <= wantY * SizeTolerance;
        ++checked;
        held += holds ? 1 : 0;
        printf("dpi %d: %-24s %4ld x %-4ld want %6.1f x %-6.1f %s\n", dpi, name.c_str(), size.cx, size.cy, wantX,
               wantY, holds ? "holds" : "FAILS");
        EXPECT_TRUE(holds) << name << " at " << dpi << " DPI is " << size.cx << " x " << size.cy << ", not "
                           << wantX << " x " << wantY;
    }
    // A window the system lays out itself (a message box): its size is
    // shown beside the scaled one, and held to nothing.
    void Show(const std::string& name, HWND window)
    {
        SIZE size = WindowSize(window);
        measured[name] = size;
        auto found = reference.find(name);
        if (dpi != 96 && found != reference.end())
            printf("dpi %d: %-24s %4ld x %-4ld    at 96 DPI %ld x %ld, the system's layout\n", dpi, name.c_str(),
                   size.cx, size.cy, found->second.cx, found->second.cy);
    }
    void ExpectWindow(const std::string& name, HWND window)
    {
        ASSERT_NE(nullptr, window) << name;
        Expect(name, WindowSize(window));
    }

    int Value() const { return dpi; }

private:
    int dpi;
    std::string path;
    std::map<std::string, SIZE> reference;
    std::map<std::string, SIZE> measured;
    int checked = 0;
    int held = 0;
};

// The fonts another program's controls hold, asked of the font probe
// (FontProbe.h) loaded into that program at the first question: a font
// handle read from another process names nothing here.
class FontProbe {
public:
    // fonts[i] is the LOGFONT of controls[i], all of one process; false,
    // with error, when the probe cannot be loaded or does not answer.
    static bool Fonts(const std::vector<HWND>& controls, std::vector<LOGFONTA>& fonts, std::string& error)
    {
        fonts.clear();
        if (controls.empty())
            return true;
        DWORD pid = 0;
        GetWindowThreadProcessId(controls[0], &pid);
        static std::map<DWORD, Served> served;
        auto found = served.find(pid);
        if (found == served.end()) {
            Served probe;
            if (!Load(pid, probe, error))
                return false;
            found = served.emplace(pid, probe).first;
        }
        font_probe::Block* block = found->second.block;
        block->count = static_cast<uint32_t>(std::min<size_t>(controls.size(), font_probe::MaxControls));
        for (uint32_t i = 0; i < block->count; ++i)
            block->controls[i] = reinterpret_cast<uintptr_t>(controls[i]);
        ResetEvent(found->second.told);
        SetEvent(found->second.ask);
        if (WaitForSingleObject(found->second.told, 30000) != WAIT_OBJECT_0) {
            error = "the font probe in process " + std::to_string(pid) + " did not answer within 30 s";
            return false;
        }
        for (uint32_t i = 0; i < block->count; ++i) {
            if (block->found[i] == 0) {
                error = "the font probe found no font for \"" + robot::Text(controls[i]) + "\"";
                return false;
            }
            fonts.push_back(block->fonts[i]);
        }
        return fonts.size() == controls.size() || (error = "more controls than the probe takes", false);
    }

private:
    struct Served {
        font_probe::Block* block = nullptr;
        HANDLE ask = nullptr;
        HANDLE told = nullptr;
    };

    // The block and events first, then the library, loaded by a thread of
    // the program's own (LoadLibraryA, at the same place in every process).
    static bool Load(DWORD pid, Served& probe, std::string& error)
    {
        char name[64];
        font_probe::Name(name, sizeof name, "Block", pid);
        HANDLE mapping =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(font_probe::Block), name);
        font_probe::Name(name, sizeof name, "Ask", pid);
        probe.ask = CreateEventA(nullptr, FALSE, FALSE, name);
        font_probe::Name(name, sizeof name, "Told", pid);
        probe.told = CreateEventA(nullptr, FALSE, FALSE, name);
        if (mapping == nullptr || probe.ask == nullptr || probe.told == nullptr) {
            error = "no block or events for the font probe: error " + std::to_string(GetLastError());
            return false;
        }
        probe.block = static_cast<font_probe::Block*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        std::string path = KIT_FONT_PROBE;
        std::replace(path.begin(), path.end(), '/', '\\');
        HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                         PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                                     FALSE, pid);
        void* remote = process != nullptr ? VirtualAllocEx(process, nullptr, path.size() + 1, MEM_COMMIT | MEM_RESERVE,
                                                           PAGE_READWRITE)
                                          : nullptr;
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        HANDLE thread = nullptr;
        if (remote != nullptr && WriteProcessMemory(process, remote, path.c_str(), path.size() + 1, nullptr))
            thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr);
        DWORD loaded = 0;
        if (thread != nullptr && WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0)
            GetExitCodeThread(thread, &loaded);
        if (thread != nullptr)
            CloseHandle(thread);
        if (process != nullptr)
            CloseHandle(process);
        if (probe.block == nullptr || loaded == 0) {
            error = "the font probe " + path + " could not be loaded into process " + std::to_string(pid);
            return false;
        }
        return true;
    }
};

// The room a control's text takes, measured here, in the font the control
// holds, as the system's controls draw: a static text wrapped to its
// control's width, a button's text on one line with its edges, a check
// box's or radio button's with its box and gap, a group box's title with
// its frame's inset. Sizes of 96 DPI scaled to dpi. {0, 0} for a control
// whose text is not checked (pictures, frames, edit fields, lists, a
// one-line static that cuts its text on purpose).
SIZE TextExtent(HWND control, const LOGFONTA& held, int dpi)
{
    std::string text = robot::Text(control);
    std::string cls = ClassOf(control);
    LONG style = GetWindowLongA(control, GWL_STYLE);
    bool isStatic = cls == "Static";
    LONG type = isStatic ? style & SS_TYPEMASK : style & BS_TYPEMASK;
    if (text.empty() || (!isStatic && cls != "Button") ||
        (isStatic && type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT))
        return {0, 0};
    RECT client = {};
    GetClientRect(control, &client);
    HFONT font = CreateFontIndirectA(&held);
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    RECT r = {0, 0, client.right, 0};
    DrawTextA(screen, text.c_str(), -1, &r, DT_CALCRECT | (isStatic ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    SIZE needs = {r.right, r.bottom};
    if (isStatic)
        return needs;
    // Beside a button's text, in pixels at 96 DPI: a group box's frame
    // inset, a check box's or radio button's box and gap, a push button's
    // edges.
    static const struct {
        LONG type;
        int pixels;
    } beside[] = {{BS_GROUPBOX, 16},       {BS_CHECKBOX, 17},     {BS_AUTOCHECKBOX, 17}, {BS_RADIOBUTTON, 17},
                  {BS_AUTORADIOBUTTON, 17}, {BS_3STATE, 17},       {BS_AUTO3STATE, 17},   {BS_PUSHBUTTON, 6},
                  {BS_DEFPUSHBUTTON, 6}};
    for (const auto& b : beside)
        if (b.type == type)
            return {needs.cx + MulDiv(b.pixels, dpi, 96), needs.cy};
    return {0, 0};
}

// A child's rectangle in its parent's client coordinates.
RECT InParent(HWND control)
{
    RECT r = {};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool IsGroupBox(HWND control)
{
    return ClassOf(control) == "Button" && (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Fails the test for each visible control below window whose text, in the
// font it holds, needs more room than the control has, or reaches past an
// edge the program's layout does not move for it: out of its dialog's client
// area, or into a neighbouring control (within the group box it lies in,
// for a control in one).
void ExpectTextsFit(const std::string& where, HWND window, int dpi)
{
    std::vector<HWND> controls;
    EnumChildWindows(
        window,
        [](HWND control, LPARAM data) -> BOOL {
            if (IsWindowVisible(control) && !robot::Text(control).empty())
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(control);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    std::vector<LOGFONTA> fonts;
    std::string error;
    ASSERT_TRUE(FontProbe::Fonts(controls, fonts, error)) << where << ": " << error;
    int checked = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
        HWND control = controls[i];
        SIZE needs = TextExtent(control, fonts[i], dpi);
        if (needs.cx == 0)
            continue;
        ++checked;
        std::string text = robot::Text(control);
        std::string name = where + ": \"" + text + "\" in " + fonts[i].lfFaceName + " " +
                           std::to_string(fonts[i].lfHeight);
        RECT own = InParent(control);
        LONG width = own.right - own.left;
        LONG height = own.bottom - own.top;
        EXPECT_TRUE(needs.cx <= width && needs.cy <= height)
            << name << " needs " << needs.cx << " x " << needs.cy << " and its control has " << width << " x "
            << height;
        // Where the text is drawn: from the control's edge its alignment
        // names, one line of a button in its middle.
        LONG style = GetWindowLongA(control, GWL_STYLE);
        RECT drawn = own;
        bool isStatic = ClassOf(control) == "Static";
        LONG type = isStatic ? style & SS_TYPEMASK : style & BS_TYPEMASK;
        if (isStatic && type == SS_RIGHT)
            drawn.left = own.right - needs.cx;
        else if ((isStatic && type == SS_CENTER) || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            drawn.left = own.left + (width - needs.cx) / 2;
        drawn.right = drawn.left + needs.cx;
        if (isStatic || type == BS_GROUPBOX)
            drawn.bottom = own.top + needs.cy;
        else
            drawn = {drawn.left, own.top + (height - needs.cy) / 2, drawn.right,
                         own.top + (height - needs.cy) / 2 + needs.cy};
        RECT client = {};
        GetClientRect(GetParent(control), &client);
        EXPECT_TRUE(Inside(drawn, client))
            << name << " is drawn at " << Describe(drawn) << ", out of its dialog's client area "
            << Describe(client);
        for (HWND other = GetWindow(GetParent(control), GW_CHILD); other != nullptr;
             other = GetWindow(other, GW_HWNDNEXT)) {
            if (other == control || !IsWindowVisible(other))
                continue;
            RECT r = InParent(other);
            RECT overlap = {};
            if (IsGroupBox(other) && Inside(own, r)) {
                EXPECT_TRUE(Inside(drawn, r)) << name << " is drawn at " << Describe(drawn)
                                                  << ", out of its group box " << Describe(r);
                continue;
            }
            if (IsGroupBox(control) && Inside(r, own))
                continue;
            EXPECT_FALSE(IntersectRect(&overlap, &drawn, &r))
                << name << " is drawn at " << Describe(drawn) << ", into its neighbour \""
                << robot::Text(other) << "\" (" << ClassOf(other) << ") at " << Describe(r);
        }
    }
    EXPECT_GT(checked, 0) << where << ": no text measured";
    printf("dpi %d: %-24s %d texts measured, the first in %s %ld\n", dpi, where.c_str(), checked,
           fonts.empty() ? "-" : fonts[0].lfFaceName, fonts.empty() ? 0L : static_cast<long>(fonts[0].lfHeight));
}

std::string Shot(int dpi, const std::string& name)
{
    return robot::ScreenshotPath("dpi-" + std::to_string(dpi) + "-" + name + ".bmp");
}

// Measures a wizard frame: the window, its picture strip and animation,
// the picture of its body when it has one, and the texts.
void MeasurePage(Sizes& sizes, const std::string& name, HWND page)
{
    ASSERT_NE(nullptr, page) << name;
    EXPECT_TRUE(robot::WaitPainted(page)) << name << " never showed whole";
    robot::SaveScreenshot(Shot(sizes.Value(), name));
    sizes.ExpectWindow(name, page);
    sizes.ExpectWindow(name + "-strip", Picture(page));
    sizes.ExpectWindow(name + "-animation", robot::Control(page, IDC_ANIMATION));
    if (HWND picture = Picture(Body(page)))
        sizes.ExpectWindow(name + "-picture", picture);
    ExpectTextsFit(name, page, sizes.Value());
}

}  // namespace

class Dpi : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = MissingSample(false);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        HDC screen = GetDC(nullptr);
        int shown = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(sizes.Value(), shown) << "the display is not at the DPI asked for";
        ClearProductRegistry();
    }
    void TearDown() override { ClearProductRegistry(); }

    Sizes sizes;
};

TEST_F(Dpi, EveryWindowAndPictureAtTheDisplaysScale)
{
    ScratchDir cd("dpi-cd");
    ASSERT_TRUE(CopySampleCd(cd.Path()));
    ScratchDir target("dpi-install");
    std::string dir = target.File("Quorvex");

    // The launcher: its window, its picture and the two links on it.
    robot::Process launcher = StartProgram(cd.File("autorun.exe"), cd.Path());
    ASSERT_TRUE(launcher.Started());
    HWND window = robot::WaitWindow("Quorvex - Autorun", launcher.Id());
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(robot::WaitPainted(window));
    robot::SaveScreenshot(Shot(sizes.Value(), "launcher"));
    sizes.ExpectWindow("launcher", window);
    sizes.ExpectWindow("launcher-picture", robot::Control(window, IDC_PICTURE));
    sizes.ExpectWindow("launcher-install", robot::Control(window, IDC_INSTALL));
    sizes.ExpectWindow("launcher-quit", robot::Control(window, IDC_QUIT));
    ClickLauncherLink(robot::Control(window, IDC_QUIT));
    DWORD code = 99;
    ASSERT_TRUE(launcher.WaitExit(robot::DefaultTimeoutMs, code));

    // The wizard's pages.
    SetupRun run(cd.Path());
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(PageKind::Splash, KindOf(run.Page()));
    MeasurePage(sizes, "splash", run.Current());
    run.Next();
    ASSERT_EQ(PageKind::Licence, KindOf(run.Page()));
    MeasurePage(sizes, "licence", run.Current());
    robot::Click(run.Control(IDC_LICENCE_YES));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(IDC_NEXT)); }));
    run.Next();
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
    // The install directory exists, with the engine's file held open, so
    // the copy stops at a "Cannot create" box with its window behind it.
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    HANDLE held = CreateFileA((dir + "\\" + product::EngineFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    run.Type(IDC_FOLDER_TEXT, dir);
    run.Next();
    run.AnswerBox(IDYES);
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    run.Type(IDC_FOLDER_TEXT, "Quorvex DPI");
    run.Next();
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    MeasurePage(sizes, "components", run.Current());
    ChooseComponents(run, NothingOptional);
    ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));
    run.Next();

    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box, 60000));
    EXPECT_EQ(0u, box.text.find("Cannot create ")) << box.text;
    HWND copying = robot::FindTopWindow("Copy to " + dir, run.Pid());
    ASSERT_NE(nullptr, copying);
    // The box below the window, for the window's picture.
    RECT copyRect = {};
    GetWindowRect(copying, &copyRect);
    SetWindowPos(box.window, nullptr, copyRect.left, copyRect.bottom + sizes.Value() / 4, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(robot::WaitPainted(copying));
    EXPECT_TRUE(robot::WaitPainted(box.window));
    robot::SaveScreenshot(Shot(sizes.Value(), "copying"));
    sizes.ExpectWindow("copy", copying);
    sizes.ExpectWindow("copy-bar", robot::Control(copying, IDC_COPY_PROGRESS_BAR));
    ExpectTextsFit("copy", copying, sizes.Value());
    CloseHandle(held);
    robot::Answer(box, IDRETRY);
    ASSERT_TRUE(robot::WaitGone(box.window));
    EXPECT_EQ(InstallSucceeded, AnswerFinalBox(run));

    // The uninstaller: its question, the leftover-files dialog for a file
    // of the user's, and its progress page.
    ASSERT_TRUE(WriteFile(dir + "\\" + product::EditorFolder + "\\notes.txt", "mine\r\n"));
    robot::Process remover = StartProgram(dir + "\\" PRODUCT_UNINSTALL_EXE, dir);
    ASSERT_TRUE(remover.Started());
    ASSERT_TRUE(robot::WaitMessageBox(box, remover.Id()));
    EXPECT_TRUE(robot::WaitPainted(box.window));
    robot::SaveScreenshot(Shot(sizes.Value(), "uninstall-confirm"));
    sizes.Show("uninstall-confirm", box.window);
    ExpectTextsFit("uninstall-confirm", box.window, sizes.Value());
    robot::Answer(box, IDYES);
    HWND leftovers = robot::WaitWindow("Unknown files", remover.Id(), 60000);
    ASSERT_NE(nullptr, leftovers);
    EXPECT_TRUE(robot::WaitPainted(leftovers));
    robot::SaveScreenshot(Shot(sizes.Value(), "unknown-files"));
    sizes.ExpectWindow("unknown-files", leftovers);
    ExpectTextsFit("unknown-files", leftovers, sizes.Value());
    robot::Click(robot::Control(leftovers, IDOK));
    HWND progress = WaitPage(remover.Id(), nullptr, "Uninstall");
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(robot::Control(progress, QuitButtonId)); }, 60000));
    MeasurePage(sizes, "uninstall", progress);
    robot::Click(robot::Control(progress, QuitButtonId));
    ASSERT_TRUE(remover.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir); }, 30000));
}
