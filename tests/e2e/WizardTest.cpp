// The install wizard driven through its real windows: pages, buttons, focus,
// checks between the pages and their messages.
#include <gtest/gtest.h>

#include <stdio.h>

#include "core/Product.h"
#include "install/Components.h"
#include "install/CopyStage.h"
#include "manifest/InstallPlan.h"
#include "streams/FileStream.h"
#include "tests/e2e/Install.h"
#include "tests/e2e/Scenario.h"

using namespace scenario;

namespace {

// Check box and size field of each component, by component index.
constexpr int checkIds[6] = {IDC_ENGINE, IDC_EDITOR, IDC_MEDIA_FILES, IDC_DATABASE, IDC_REALTIME_CLIP, IDC_MPEG_CLIP};
constexpr int sizeIds[6] = {IDC_ENGINE_SIZE,   IDC_EDITOR_SIZE,        IDC_MEDIA_FILES_SIZE,
                            IDC_DATABASE_SIZE, IDC_REALTIME_CLIP_SIZE, IDC_MPEG_CLIP_SIZE};

std::string Megabytes(double mb)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f", mb);
    return text;
}

std::string Megabytes(int64_t bytes)
{
    return Megabytes(static_cast<double>(bytes) / 1048576.0);
}

int64_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class Wizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = MissingSample(false);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        cdSource = SampleCd();
        ClearProductRegistry();
        ASSERT_TRUE(CopySampleCd(cd.Path()));
    }
    void TearDown() override { ClearProductRegistry(); }

    void CancelWizard(SetupRun& run)
    {
        run.Cancel();
        EXPECT_EQ("Do you really want to exit Quorvex setup ?", run.AnswerBox(IDYES));
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
        EXPECT_EQ(0u, code);
    }

    std::string cdSource;
    ScratchDir cd{"cd"};
    ScratchDir target{"target"};
};

}  // namespace

TEST_F(Wizard, PagesButtonsAndFocus)
{
    SetupRun run(cd.Path());
    ASSERT_TRUE(run.Started());

    HWND splash = run.Page();
    ASSERT_EQ(PageKind::Splash, KindOf(splash));
    EXPECT_FALSE(robot::Enabled(run.Button(IDC_BACK)));
    EXPECT_TRUE(robot::Enabled(run.Button(IDC_NEXT)));
    EXPECT_TRUE(robot::Enabled(run.Button(IDC_CANCEL)));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Focus(splash) == run.Button(IDC_NEXT); }));
    run.Screenshot("wizard-1-splash.bmp");

    // Enter presses the focused Next.
    robot::PressKey(splash, VK_RETURN);
    HWND licence = run.Page();
    ASSERT_EQ(PageKind::Licence, KindOf(licence));
    EXPECT_FALSE(robot::Checked(run.Control(IDC_LICENCE_YES)));
    EXPECT_TRUE(robot::Checked(run.Control(IDC_LICENCE_NO)));
    EXPECT_FALSE(robot::Enabled(run.Button(IDC_BACK)));
    EXPECT_FALSE(robot::Enabled(run.Button(IDC_NEXT)));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Focus(licence) == run.Button(IDC_CANCEL); }));
    // Every line of the licence on a line of its own.
    std::string expected;
    std::string source = ReadFile(KIT_SOURCE_LICENCE);
    for (size_t start = 0; start < source.size();) {
        size_t end = source.find('\n', start);
        std::string line = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        expected += line + "\r\n";
        start = end == std::string::npos ? source.size() : end + 1;
    }
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(expected, robot::Text(run.Control(IDC_LICENCE_TEXT)));
    run.Screenshot("wizard-2-licence.bmp");

    robot::Click(run.Control(IDC_LICENCE_YES));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(IDC_NEXT)); }));
    robot::Click(run.Control(IDC_LICENCE_NO));
    ASSERT_TRUE(robot::WaitFor([&] { return !robot::Enabled(run.Button(IDC_NEXT)); }));
    robot::Click(run.Control(IDC_LICENCE_YES));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(IDC_NEXT)); }));
    run.Next();

    HWND dirPage = run.Page();
    ASSERT_EQ(PageKind::InstallDir, KindOf(dirPage));
    EXPECT_FALSE(robot::Enabled(run.Button(IDC_BACK)));
    EXPECT_EQ("C:\\Program Files\\Quorvex", robot::Text(run.Control(IDC_FOLDER_TEXT)));
    run.Screenshot("wizard-3-install-directory.bmp");

    // Cancel answered No, by Escape and by the close box: the same page,
    // the option unchanged.
    run.Type(IDC_FOLDER_TEXT, target.File("Quorvex"));
    robot::PressKey(dirPage, VK_ESCAPE);
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ("Exit setup", box.caption);
    EXPECT_EQ("Do you really want to exit Quorvex setup ?", box.text);
    EXPECT_EQ((std::vector<std::string>{"&Yes", "&No"}), box.buttons);
    robot::Answer(box, IDNO);
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
    EXPECT_EQ(target.File("Quorvex"), robot::Text(run.Control(IDC_FOLDER_TEXT)));
    robot::Close(run.Current());
    EXPECT_EQ("Do you really want to exit Quorvex setup ?", run.AnswerBox(IDNO));
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
    EXPECT_EQ(target.File("Quorvex"), robot::Text(run.Control(IDC_FOLDER_TEXT)));

    // Next creates the new directory.
    run.Next();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    EXPECT_TRUE(IsDirectory(target.File("Quorvex")));
    EXPECT_TRUE(robot::Enabled(run.Button(IDC_BACK)));
    EXPECT_EQ("Quorvex", robot::Text(run.Control(IDC_FOLDER_TEXT)));
    run.Screenshot("wizard-4-menu-folder.bmp");

    // Back shows the directory as normalised; Next now finds it existing.
    run.Back();
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
    EXPECT_EQ(target.File("Quorvex"), robot::Text(run.Control(IDC_FOLDER_TEXT)));
    run.Next();
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ("Create directory", box.caption);
    EXPECT_EQ(ExistingFolderQuestion(target.File("Quorvex")), box.text);
    robot::Answer(box, IDYES);

    // The menu folder loses its leading and trailing backslashes.
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    run.Type(IDC_FOLDER_TEXT, "\\Games\\Q\\\\");
    run.Next();
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    run.Back();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    EXPECT_EQ("Games\\Q", robot::Text(run.Control(IDC_FOLDER_TEXT)));
    run.Next();
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    CancelWizard(run);
}

TEST_F(Wizard, InstallDirectoryChecks)
{
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));

    // An existing directory typed through its short alias is named as stored.
    std::string longDir = target.File("Long Directory Name");
    ASSERT_TRUE(CreateDirectoryA(longDir.c_str(), nullptr));
    char shortDir[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(longDir.c_str(), shortDir, MAX_PATH), 0u);
    ASSERT_NE(longDir, std::string(shortDir));
    run.Type(IDC_FOLDER_TEXT, shortDir);
    run.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ(ExistingFolderQuestion(longDir), box.text);
    robot::Answer(box, IDNO);
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));

    // A drive that does not exist: Retry asks again, Cancel stays.
    DWORD drives = GetLogicalDrives();
    char letter = 'Y';
    while (letter > 'D' && (drives & (1u << (letter - 'A'))) != 0)
        --letter;
    std::string nowhere = std::string(1, letter) + ":\\Nowhere\\Quorvex";
    run.Type(IDC_FOLDER_TEXT, nowhere);
    run.Next();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(run.Box(box));
        EXPECT_EQ("Error", box.caption);
        EXPECT_EQ(nowhere + " not created...", box.text);
        EXPECT_EQ((std::vector<std::string>{"&Retry", "Cancel"}), box.buttons);
        robot::Answer(box, attempt == 0 ? IDRETRY : IDCANCEL);
        robot::WaitGone(box.window);
    }
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
    EXPECT_EQ(nowhere, robot::Text(run.Control(IDC_FOLDER_TEXT)));
    CancelWizard(run);
}

TEST_F(Wizard, PreviousInstallGivesTheDefaults)
{
    const char* key = product::RegistryKey;
    SetRegistryValue(HKEY_LOCAL_MACHINE, key, "PATH", target.File("Previous"));
    SetRegistryValue(HKEY_LOCAL_MACHINE, key, "MENU", "Tools\\Q");
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    EXPECT_EQ(target.File("Previous"), robot::Text(run.Control(IDC_FOLDER_TEXT)));
    run.Next();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    EXPECT_EQ("Tools\\Q", robot::Text(run.Control(IDC_FOLDER_TEXT)));
    CancelWizard(run);
}

TEST_F(Wizard, ComponentsSizesRemarksAndSummary)
{
    // The sizes the page must show: the manifest measured against this CD.
    InstallOptions sizes;
    ASSERT_TRUE(MeasureSizes(cd.Path(), sizes));
    const int64_t* componentSizes = sizes.componentSizes;
    // The engine, packed on the CD, needs its own length on the disk, not
    // what the archive stores of it.
    if (!SampleProduct().empty()) {
        EXPECT_EQ(FileSize(SampleProduct() + "\\" + product::EngineFile), componentSizes[Engine]);
    }

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    run.Type(IDC_FOLDER_TEXT, target.File("Quorvex"));
    run.Next();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    run.Next();
    HWND page = run.Page();
    ASSERT_EQ(PageKind::Components, KindOf(page));
    run.Screenshot("wizard-5-components.bmp");

    const bool first[6] = {true, true, false, true, true, true};
    int64_t total = componentSizes[Common];
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(first[i], robot::Checked(run.Control(checkIds[i]))) << i;
        EXPECT_EQ(Megabytes(componentSizes[i]), robot::Text(run.Control(sizeIds[i]))) << i;
        if (first[i])
            total += componentSizes[i];
    }
    EXPECT_GT(componentSizes[MediaFiles], 0);
    EXPECT_EQ(Megabytes(total), robot::Text(run.Control(IDC_TOTAL_SIZE)));

    // Engine and Editor stay ticked; media files add exactly their size.
    robot::Click(run.Control(checkIds[Engine]));
    robot::Click(run.Control(checkIds[Editor]));
    robot::Click(run.Control(checkIds[MediaFiles]));
    std::string withMedia = Megabytes(total + componentSizes[MediaFiles]);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Text(run.Control(IDC_TOTAL_SIZE)) == withMedia; }));
    EXPECT_TRUE(robot::Checked(run.Control(checkIds[Engine])));
    EXPECT_TRUE(robot::Checked(run.Control(checkIds[Editor])));
    robot::Click(run.Control(checkIds[MediaFiles]));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Text(run.Control(IDC_TOTAL_SIZE)) == Megabytes(total); }));

    // The real-time clip without the database never passes.
    robot::Click(run.Control(checkIds[ExampleDatabase]));
    run.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ("Attention...", box.caption);
    EXPECT_EQ("You need to install the example database to be\nable to watch the real time video demonstration.",
              box.text);
    robot::Answer(box, IDOK);
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    EXPECT_FALSE(robot::Checked(run.Control(checkIds[ExampleDatabase])));

    // The database without the media files: a remark; Cancel stays, OK goes on.
    robot::Click(run.Control(checkIds[ExampleDatabase]));
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Text(run.Control(IDC_TOTAL_SIZE)) == Megabytes(total); }));
    run.Next();
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ("Remark...", box.caption);
    EXPECT_EQ("If you install the example database without\nthe media files, you'll be able to use it but\n"
              "editing it will be impossible.",
              box.text);
    robot::Answer(box, IDCANCEL);
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    run.Next();
    EXPECT_EQ("If you install the example database without\nthe media files, you'll be able to use it but\n"
              "editing it will be impossible.",
              run.AnswerBox(IDOK));

    // Enough room on C: asks nothing; the summary shows the choice.
    ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));
    EXPECT_EQ(target.File("Quorvex"), robot::Text(run.Control(IDC_SUMMARY_DIR)));
    EXPECT_EQ("Quorvex", robot::Text(run.Control(IDC_SUMMARY_MENU)));
    EXPECT_EQ(Megabytes(total), robot::Text(run.Control(IDC_TOTAL_SIZE)));
    EXPECT_TRUE(robot::Enabled(run.Button(IDC_BACK)));
    run.Screenshot("wizard-6-summary.bmp");
    CancelWizard(run);
}

TEST_F(Wizard, FolderPickers)
{
    // Wine's picker finds its initial selection by walking down from the
    // drives; one level below a drive's root is what it reaches reliably.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string picked = windows;
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));

    // Cancel leaves the field; OK on the initial selection returns it as
    // stored on disk.
    for (int button : {IDCANCEL, IDOK}) {
        run.Type(IDC_FOLDER_TEXT, button == IDOK ? picked + "\\" : std::string("C:\\typed"));
        robot::Click(run.Control(IDC_BROWSE));
        HWND picker = robot::WaitWindow("Browse for Folder", run.Pid());
        ASSERT_NE(nullptr, picker);
        EXPECT_NE(nullptr, robot::FindTopWindow("Browse for Folder", run.Pid()));
        if (button == IDOK)
            run.Screenshot("wizard-7-folder-picker.bmp");
        robot::Click(GetDlgItem(picker, button));
        ASSERT_TRUE(robot::WaitGone(picker));
        std::string expected = button == IDOK ? picked : "C:\\typed";
        ASSERT_TRUE(robot::WaitFor([&] { return robot::Text(run.Control(IDC_FOLDER_TEXT)) == expected; }))
            << robot::Text(run.Control(IDC_FOLDER_TEXT));
    }

    run.Type(IDC_FOLDER_TEXT, target.File("Quorvex"));
    run.Next();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    // The menu picker opens on the folder that holds the menu folder: OK
    // there puts the product's folder inside it; Cancel changes nothing.
    std::string programs = scenario::RegistryValue(
        HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Programs");
    std::string games = programs + "\\Kit Games";
    ASSERT_TRUE(CreateDirectoryA(games.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (int button : {IDCANCEL, IDOK}) {
        run.Type(IDC_FOLDER_TEXT, "Kit Games\\Old Name");
        robot::Click(run.Control(IDC_BROWSE));
        HWND picker = robot::WaitWindow("Browse for Folder", run.Pid());
        ASSERT_NE(nullptr, picker);
        robot::Click(GetDlgItem(picker, button));
        ASSERT_TRUE(robot::WaitGone(picker));
        std::string expected = button == IDOK ? "Kit Games\\Quorvex" : "Kit Games\\Old Name";
        EXPECT_TRUE(robot::WaitFor([&] { return robot::Text(run.Control(IDC_FOLDER_TEXT)) == expected; }))
            << robot::Text(run.Control(IDC_FOLDER_TEXT));
    }
    RemoveDirectoryA(games.c_str());
    CancelWizard(run);
}

namespace {

// The process that owns the window in front.
DWORD ForegroundProcess()
{
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    return pid;
}

}  // namespace

TEST_F(Wizard, OneSetupAtATime)
{
    // Something else in front: a stand-in program's window.
    std::string product = WindowsPathFromEnvironment("KIT_SAMPLE_PRODUCT");
    if (product.empty())
        GTEST_SKIP() << "KIT_SAMPLE_PRODUCT names no sample";
    ASSERT_TRUE(CopyFileA(cd.File(PRODUCT_SETUP_EXE).c_str(), cd.File(PRODUCT_UNINSTALL_EXE).c_str(), FALSE));

    SetupRun first(cd.Path());
    ASSERT_EQ(PageKind::Splash, KindOf(first.Page()));
    for (const char* program : {PRODUCT_SETUP_EXE, PRODUCT_UNINSTALL_EXE}) {
        robot::Process other = StartProgram(product + "\\QUORVEX.EXE", product);
        ASSERT_TRUE(other.Started());
        ASSERT_TRUE(robot::WaitFor([&] { return ForegroundProcess() == other.Id(); })) << program;

        // The second one ends by itself: without the first it would wait on
        // its splash page, or, as the uninstaller, on the box saying that
        // nothing is installed.
        SetupRun second(cd.Path(), program);
        ASSERT_TRUE(second.Started());
        DWORD code = 99;
        ASSERT_TRUE(second.WaitExit(code)) << program;
        EXPECT_EQ(0u, code) << program;
        EXPECT_TRUE(robot::WaitFor([&] { return ForegroundProcess() == first.Pid(); })) << program;
        other.Kill();
    }
    EXPECT_EQ(PageKind::Splash, KindOf(first.Current()));
    CancelWizard(first);

    // Once the first has ended, killed or not, the next one runs.
    SetupRun killed(cd.Path());
    ASSERT_EQ(PageKind::Splash, KindOf(killed.Page()));
    ASSERT_TRUE(killed.Process().Kill()) << "the killed Setup did not end";
    SetupRun after(cd.Path());
    ASSERT_EQ(PageKind::Splash, KindOf(after.Page()));
    CancelWizard(after);
}
