// A release CD as users get it: from a read-only CD-ROM drive, through the
// launcher's INSTALL, the wizard with every component and the install, to
// the uninstall. tests/e2e/release-cd-test.sh makes the product, its CD and
// the drive, and names them here:
//   KIT_RELEASE_CD        the drive (R:)
//   KIT_RELEASE_PRODUCT   the product's files, as the release was made from
//   KIT_RELEASE_MANIFEST  its manifest
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <sstream>

#include "autorun/resources/AutorunResource.h"
#include "core/Product.h"
#include "tests/e2e/Install.h"
#include "tests/support/ShortcutFile.h"

using namespace scenario;

namespace {

// The comma-separated fields of the manifest's lines with this keyword.
std::vector<std::vector<std::string>> Records(const std::string& manifest, const std::string& keyword)
{
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(manifest);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, keyword.size() + 1, keyword + "=") != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream value(line.substr(keyword.size() + 1));
        std::string field;
        while (std::getline(value, field, ','))
            fields.push_back(field);
        records.push_back(fields);
    }
    return records;
}

// Whether the screen shows writing inside a control: a dark pixel of its
// client area (the controls write in black on a light face).
bool ShowsWriting(HWND control)
{
    robot::Pixels p = robot::ScreenOfClient(control);
    return std::any_of(p.colours.begin(), p.colours.end(), [](COLORREF c) {
        return GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60;
    });
}

// Every file below root, names and bytes.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& root)
{
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& f : ListFiles(root))
        contents.emplace_back(f, ReadFile(root + "\\" + f));
    return contents;
}

class ReleaseCd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* drive = getenv("KIT_RELEASE_CD");
        if (drive == nullptr || *drive == '\0')
            GTEST_SKIP() << "KIT_RELEASE_CD names no drive (tests/e2e/release-cd-test.sh maps one)";
        root = std::string(drive) + "\\";
        product = WindowsPathFromEnvironment("KIT_RELEASE_PRODUCT");
        manifest = ReadFile(WindowsPathFromEnvironment("KIT_RELEASE_MANIFEST"));
        ASSERT_FALSE(manifest.empty());
        ClearProductRegistry();
    }
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menu);
    }

    // The launcher from the drive, INSTALL pressed: the Setup run it started.
    SetupRun StartFromLauncher()
    {
        robot::Process launcher = StartProgram(root + "autorun.exe", root);
        EXPECT_TRUE(launcher.Started());
        HWND window = robot::WaitWindow("Quorvex - Autorun", launcher.Id());
        EXPECT_NE(nullptr, window);
        if (window == nullptr)
            return SetupRun(robot::Process());
        robot::SaveScreenshot(robot::ScreenshotPath("release-1-launcher.bmp"));
        ClickLauncherLink(robot::Control(window, IDC_INSTALL));
        DWORD code = 99;
        EXPECT_TRUE(launcher.WaitExit(robot::DefaultTimeoutMs, code));
        HWND background = robot::WaitWindow("Quorvex - Setup");
        DWORD pid = 0;
        if (background != nullptr)
            GetWindowThreadProcessId(background, &pid);
        return SetupRun(robot::Process::Open(pid));
    }

    std::string root;
    std::string product;
    std::string manifest;
    std::string menu = "Brenlo Release\\Quorvex";
    ScratchDir target{"release-target"};
};

}  // namespace

TEST_F(ReleaseCd, TheDriveIsAReadOnlyCdRom)
{
    EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), GetDriveTypeA(root.c_str()));
    HANDLE probe = CreateFileA((root + "probe.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, probe) << "the drive took a new file";
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        DeleteFileA((root + "probe.tmp").c_str());
    }
    EXPECT_FALSE(CopyFileA((root + "autorun.inf").c_str(), (root + PRODUCT_SETUP_EXE).c_str(), FALSE));
}

TEST_F(ReleaseCd, InstallsEveryFileAsReleasedAndUninstallsClean)
{
    const std::string dir = target.File("Quorvex Release");
    MachineState before = Snapshot(root);
    auto cdBefore = Contents(root);

    SetupRun run = StartFromLauncher();
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WizardToSummary(run, dir, menu, Everything));
    // The summary names this product's choices, and shows them.
    EXPECT_EQ(dir, robot::Text(run.Control(IDC_SUMMARY_DIR)));
    EXPECT_EQ(menu, robot::Text(run.Control(IDC_SUMMARY_MENU)));
    std::string size = robot::Text(run.Control(IDC_TOTAL_SIZE));
    EXPECT_TRUE(size.size() > 3 && size != "0.00") << size;
    EXPECT_TRUE(robot::WaitPainted(run.Current()));
    for (int id : {IDC_SUMMARY_DIR, IDC_SUMMARY_MENU, IDC_TOTAL_SIZE})
        EXPECT_TRUE(ShowsWriting(run.Control(id))) << "control " << id << " shows no text";
    run.Screenshot("release-2-summary.bmp");
    run.Next();
    std::string caption;
    AnswerFinalBox(run, &caption);
    ASSERT_EQ("Setup end", caption);

    // Every file of the manifest, byte for byte as the product tree holds it,
    // and nothing else but the uninstaller and its log.
    std::vector<std::string> expected = {PRODUCT_UNINSTALL_EXE, "Uninstall.log"};
    for (const auto& file : Records(manifest, "FILE")) {
        expected.push_back(file[0]);
        EXPECT_TRUE(ReadFile(product + "\\" + file[0]) == ReadFile(dir + "\\" + file[0])) << file[0];
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListFiles(dir));
    for (const auto& link : Records(manifest, "LINK")) {
        bool desktop = link.size() > 2 && atoi(link[2].c_str()) != 0;
        std::string folder = desktop ? DesktopFolder() : ProgramsFolder() + "\\" + menu;
        ShortcutFile shortcut = ReadShortcutFile(folder + "\\" + link[0] + ".lnk");
        EXPECT_TRUE(shortcut.loaded) << link[0];
        EXPECT_EQ(dir + "\\" + link[3], shortcut.target) << link[0];
    }
    for (const auto& type : Records(manifest, "EXT"))
        EXPECT_EQ(type[0] + "_auto_file", RegistryValue(HKEY_CLASSES_ROOT, "." + type[0], "")) << type[0];

    // The list of installed software shows the version the release was
    // made with (release-cd-test.sh), and starts the uninstaller by the
    // entry's command, the folder's blank and all.
    EXPECT_EQ("2.5.1-rc1", RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayVersion"));
    ASSERT_EQ(dir + "\\" PRODUCT_UNINSTALL_EXE, UninstallEntryProgram());
    SetupRun remover(StartUninstallEntry());
    robot::MessageBoxView box;
    ASSERT_TRUE(remover.Box(box));
    EXPECT_EQ("Uninstall confirm", box.caption);
    robot::Answer(box, IDYES);
    HWND page = remover.Page("Uninstall");
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(remover.Button(QuitButtonId)); }, 60000));
    robot::Click(remover.Button(QuitButtonId));
    DWORD code = 99;
    ASSERT_TRUE(remover.WaitExit(code));
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir) && !Exists(BatchPath()); }, 30000))
        << "left in the install directory: " << ListFiles(dir).size() << " files";

    ExpectSameMachine(before, Snapshot(root));
    EXPECT_TRUE(cdBefore == Contents(root)) << "the CD changed";
}
