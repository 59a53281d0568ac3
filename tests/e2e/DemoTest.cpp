// The sample CD as a user meets it, from the launcher to the uninstall:
// INSTALL on the launcher, the wizard with every component, the install,
// then the uninstaller from the system's list of installed software. It
// says what it did and keeps a screenshot of every window it saw.
#include <gtest/gtest.h>

#include <stdio.h>

#include "autorun/resources/AutorunResource.h"
#include "core/Product.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

void Say(const std::string& text)
{
    printf("demo: %s\n", text.c_str());
    // Without the flush, a test that hangs or is killed could lose the buffered lines that say how
    // far it came.
    fflush(stdout);
}

}  // namespace

TEST(Demo, FromTheLauncherToTheUninstall)
{
    std::string missing = MissingSample(false);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ClearProductRegistry();
    ScratchDir cd("demo-cd");
    ASSERT_TRUE(CopySampleCd(cd.Path()));
    std::string dir = "C:\\Program Files\\Quorvex";
    std::string menu = "Quorvex";
    RemoveTree(dir);

    Say("starting " + cd.File("autorun.exe"));
    robot::Process launcher = StartProgram(cd.File("autorun.exe"), cd.Path());
    ASSERT_TRUE(launcher.Started());
    HWND window = robot::WaitWindow("Quorvex - Autorun", launcher.Id());
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(robot::WaitPainted(window)) << "the launcher never showed whole";
    robot::SaveScreenshot(robot::ScreenshotPath("01-launcher.bmp"));
    Say("clicking INSTALL");
    ClickLauncherLink(robot::Control(window, IDC_INSTALL));
    DWORD code = 99;
    ASSERT_TRUE(launcher.WaitExit(robot::DefaultTimeoutMs, code));

    // The launcher started Setup.exe and ended; find the wizard it started.
    HWND background = robot::WaitWindow("Quorvex - Setup");
    ASSERT_NE(nullptr, background);
    DWORD setupPid = 0;
    GetWindowThreadProcessId(background, &setupPid);
    const char* pages[] = {"02-splash", "03-licence", "04-install-directory", "05-menu-folder", "06-components",
                           "07-summary"};
    HWND page = nullptr;
    for (int i = 0; i < 6; ++i) {
        page = WaitPage(setupPid, page);
        ASSERT_NE(nullptr, page) << pages[i];
        Say(std::string("page: ") + PageName(KindOf(page)));
        if (KindOf(page) == PageKind::Licence) {
            robot::Click(robot::Control(page, IDC_LICENCE_YES));
            ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(robot::Control(page, IDC_NEXT)); }));
        }
        if (KindOf(page) == PageKind::Components) {
            robot::ClickNow(robot::Control(page, IDC_MEDIA_FILES));  // the example media files too
            ASSERT_TRUE(robot::WaitFor([&] { return robot::Checked(robot::Control(page, IDC_MEDIA_FILES)); }));
        }
        EXPECT_TRUE(robot::WaitPainted(page)) << pages[i] << " never showed whole";
        robot::SaveScreenshot(robot::ScreenshotPath(std::string(pages[i]) + ".bmp"));
        robot::Click(robot::Control(page, IDC_NEXT));
    }
    Say("installing into " + dir);
    // The copy window, unless the copy is over before it is seen.
    HWND copying = nullptr;
    robot::MessageBoxView box;
    robot::WaitFor(
        [&] {
            copying = robot::FindTopWindow("Copy to " + dir, setupPid);
            return copying != nullptr || robot::WaitMessageBox(box, setupPid, 0);
        },
        60000);
    if (copying != nullptr)
        robot::SaveScreenshot(robot::ScreenshotPath("08-copying.bmp"));
    ASSERT_TRUE(robot::WaitMessageBox(box, setupPid, 120000));
    EXPECT_TRUE(robot::WaitPainted(box.window));
    robot::SaveScreenshot(robot::ScreenshotPath("09-installed.bmp"));
    Say(box.caption + ": " + box.text);
    ASSERT_EQ("Setup end", box.caption);
    robot::Answer(box, IDOK);
    ASSERT_TRUE(robot::WaitGone(background, 30000));

    std::vector<std::string> installed = ListFiles(dir);
    Say("installed " + std::to_string(installed.size()) + " files in " + dir + ", among them:");
    for (size_t i = 0; i < installed.size(); i += installed.size() / 6 + 1)
        Say("  " + installed[i]);
    const char* key = product::RegistryKey;
    for (const char* value : {"PATH", "MENU", "BPATH", "DBP0"})
        Say(std::string("registry HKLM\\") + key + " " + value + " = " + RegistryValue(HKEY_LOCAL_MACHINE, key, value));
    Say("file type .EDI opens with " + RegistryValue(HKEY_CLASSES_ROOT, "EDI_auto_file\\shell\\open\\command", ""));
    std::vector<std::string> shortcuts = ListFiles(ProgramsFolder() + "\\" + menu);
    Say("Start Menu folder " + menu + ": " + std::to_string(shortcuts.size()) + " shortcuts");
    for (const std::string& s : shortcuts)
        Say("  " + s);
    std::string uninstall = RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "UninstallString");
    Say("the list of installed software names " + uninstall);
    EXPECT_EQ(dir + "\\" PRODUCT_UNINSTALL_EXE, UninstallEntryProgram());

    // The uninstaller, as the system's list of installed software starts it.
    Say("running " + uninstall);
    robot::Process remover = StartUninstallEntry();
    ASSERT_TRUE(remover.Started());
    ASSERT_TRUE(robot::WaitMessageBox(box, remover.Id()));
    EXPECT_TRUE(robot::WaitPainted(box.window));
    robot::SaveScreenshot(robot::ScreenshotPath("10-uninstall-confirm.bmp"));
    Say(box.caption + ": " + box.text + " -> Yes");
    robot::Answer(box, IDYES);
    HWND progress = WaitPage(remover.Id(), nullptr, "Uninstall");
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(robot::Control(progress, QuitButtonId)); }, 60000));
    EXPECT_TRUE(robot::WaitPainted(progress));
    robot::SaveScreenshot(robot::ScreenshotPath("11-uninstall-done.bmp"));
    robot::Click(robot::Control(progress, QuitButtonId));
    ASSERT_TRUE(remover.WaitExit(robot::DefaultTimeoutMs, code));
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir); }, 30000));
    Say(std::string("after the uninstall: ") + (Exists(dir) ? dir + " is still there" : dir + " is gone") + ", " +
        (RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey) ? "the product key is still there"
                                                                   : "the product key is gone") +
        ", " + (Exists(ProgramsFolder() + "\\" + menu) ? "the Start Menu folder is still there"
                                                        : "the Start Menu folder is gone"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey));
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + menu));
    ClearProductRegistry();
}
