// Both programs on a display of the test environment's DPI (tests/wine/env.sh
// with KIT_DPI): the launcher, the wizard's splash, licence and components
// pages, the copy window, and the uninstaller's windows, each window and
// each picture measured in physical pixels against the same window at 96
// DPI, and every control's text measured against the room it has.
//
// One run of this program sees one DPI. The run at 96 DPI writes the sizes
// it measured to the file KIT_DPI_SIZES names; a run at another DPI reads
// them and expects d/96 times each, within 5 %. tests/e2e/dpi-test.sh runs
// it at 96, 120, 144 and 192 DPI.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "autorun/resources/AutorunResource.h"
#include "core/Product.h"
#include "tests/e2e/Install.h"
#include "win/Dpi.h"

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

// A font the probe measures texts with. Another process's font handle
// cannot be read: the dialogs' font is the one the programs choose for the
// display's DPI (TemplateFont, the same code), a message box's the system's
// message font.
class ControlFont {
public:
    ControlFont(const LOGFONTA& font, int dpi) : font(CreateFontIndirectA(&font)), dpi(dpi) {}
    ~ControlFont() { DeleteObject(font); }
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

    HFONT Get() const { return font; }
    int Dpi() const { return dpi; }

private:
    HFONT font;
    int dpi;
};

LOGFONTA MessageFont()
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfMessageFont;
}

// Fails the test for each control below window whose text needs more room
// than the control has: static texts (wrapped where they wrap), buttons,
// check boxes and radio buttons (with their box), group boxes' titles.
void ExpectTextsFit(const std::string& where, HWND window, int dpi, const LOGFONTA& drawnIn)
{
    ControlFont font(drawnIn, dpi);
    struct Search {
        const std::string* where;
        const ControlFont* font;
    } search = {&where, &font};
    EnumChildWindows(
        window,
        [](HWND control, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            std::string text = robot::Text(control);
            std::string cls = ClassOf(control);
            if (!IsWindowVisible(control))
                return TRUE;
            RECT r = {};
            GetClientRect(control, &r);
            LONG style = GetWindowLongA(control, GWL_STYLE);
            SIZE room = {r.right, r.bottom};
            SIZE needs = TextNeeds(cls.c_str(), style, text.c_str(), s->font->Get(), room.cx, s->font->Dpi());
            EXPECT_TRUE(needs.cx <= room.cx && needs.cy <= room.cy)
                << *s->where << ": \"" << text << "\" needs " << needs.cx << " x " << needs.cy << " and has "
                << room.cx << " x " << room.cy;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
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
    ExpectTextsFit(name, page, sizes.Value(), TemplateFont(sizes.Value()));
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
    ExpectTextsFit("copy", copying, sizes.Value(), TemplateFont(sizes.Value()));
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
    ExpectTextsFit("uninstall-confirm", box.window, sizes.Value(), MessageFont());
    robot::Answer(box, IDYES);
    HWND leftovers = robot::WaitWindow("Unknown files", remover.Id(), 60000);
    ASSERT_NE(nullptr, leftovers);
    EXPECT_TRUE(robot::WaitPainted(leftovers));
    robot::SaveScreenshot(Shot(sizes.Value(), "unknown-files"));
    sizes.ExpectWindow("unknown-files", leftovers);
    ExpectTextsFit("unknown-files", leftovers, sizes.Value(), TemplateFont(sizes.Value()));
    robot::Click(robot::Control(leftovers, IDOK));
    HWND progress = WaitPage(remover.Id(), nullptr, "Uninstall");
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(robot::Control(progress, QuitButtonId)); }, 60000));
    MeasurePage(sizes, "uninstall", progress);
    robot::Click(robot::Control(progress, QuitButtonId));
    ASSERT_TRUE(remover.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir); }, 30000));
}
