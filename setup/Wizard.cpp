// The install role: the wizard's page loop and what Next does on each page.
#include <windows.h>

#include "core/Product.h"
#include "install/Components.h"
#include "install/InstallRun.h"
#include "setup/ComponentsPage.h"
#include "setup/CopyProgressDialog.h"
#include "setup/InstallDirPage.h"
#include "setup/LicencePage.h"
#include "setup/MenuFolderPage.h"
#include "setup/MessageBox.h"
#include "setup/SetupApp.h"
#include "setup/SetupPrompts.h"
#include "setup/SplashPage.h"
#include "setup/SummaryPage.h"
#include "setup/resources/Resource.h"
#include "streams/ResourceStream.h"
#include "system/DiskSpace.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "win/FrameWindow.h"
#include "win/Text.h"

namespace {

constexpr int PageCount = 6;

enum PageIndex { Splash, Licence, InstallDir, MenuFolder, Components, Summary };

Str ProductValue(const char* valueName)
{
    Str value;
    RegistryReadString(Str(PRODUCT_KEY) + valueName, value, HKEY_LOCAL_MACHINE);
    return value;
}

// The background window, which owns the pages and the copy window.
HWND MainHandle(const App& app)
{
    return app.MainWindow() != nullptr ? app.MainWindow()->Handle() : nullptr;
}

}  // namespace

WizardPage* SetupApp::CreatePage(int index)
{
    HWND owner = MainHandle(*this);
    switch (index) {
    case Splash:
        return new SplashPage(owner);
    case Licence:
        return new LicencePage(owner);
    case InstallDir:
        return new InstallDirPage(options.installDir, owner);
    case MenuFolder:
        return new MenuFolderPage(options.menuFolder, Str(PRODUCT_DEFAULT_MENU_FOLDER), owner);
    case Components:
        return new ComponentsPage(options, owner);
    default:
        return new SummaryPage(options.installDir, options.menuFolder, options.totalSize, owner);
    }
}

void SetupApp::RunWizard()
{
    Str setupDir;
    ModuleDirectory(setupDir);
    ResourceStream manifest(Str("TXT"), IDR_MANIFEST);
    if (!plan.Parse(manifest)) {
        ShowMessageBox(LoadText(IDS_SETUP_FILE_MISSING), LoadText(IDS_SETUP_FILE_MISSING_CAPTION), OkExclamation);
        return;
    }
    RealDisk disk;
    MeasureComponentSizes(plan, setupDir, disk, options);

    options.installDir = ProductValue(PRODUCT_VALUE_PATH);
    options.menuFolder = ProductValue(PRODUCT_VALUE_MENU);
    if (options.installDir.IsEmpty())
        options.installDir = Str(PRODUCT_DEFAULT_INSTALL_DIR);
    if (options.menuFolder.IsEmpty())
        options.menuFolder = Str(PRODUCT_DEFAULT_MENU_FOLDER);

    int index = 0;
    while (index < PageCount) {
        // A fresh page for every showing, built from the options as they are.
        WizardPage* page = CreatePage(index);
        INT_PTR code = page->DoModal();
        delete page;
        if (code == PageBack) {
            if (index > 0)
                --index;
        } else if (code == PageNext) {
            index = AdvancePage(index);
        } else if (code == PageCancel) {
            if (ShowMessageBox(LoadText(IDS_CONFIRM_EXIT), LoadText(IDS_CONFIRM_EXIT_CAPTION), YesNoQuestion) ==
                ButtonYes)
                index = PageCount;
        }
        // Any other code shows the same page again, unchecked.
    }
}

int SetupApp::AdvancePage(int index)
{
    switch (index) {
    case InstallDir:
        return AdvanceFromInstallDir(index);
    case MenuFolder:
        options.menuFolder.TrimRight("\\");
        options.menuFolder.TrimLeft("\\");
        return index + 1;
    case Components:
        return AdvanceFromComponents(index);
    case Summary:
        FinishInstall();
        return PageCount;
    default:
        return index + 1;
    }
}

int SetupApp::AdvanceFromInstallDir(int index)
{
    Str& installDir = options.installDir;
    LongPathName(installDir, installDir);
    if (DirectoryExists(installDir)) {
        int answer = ShowMessageBox(installDir + LoadText(IDS_DIR_EXISTS), LoadText(IDS_DIR_EXISTS_CAPTION),
                                    YesNoQuestion);
        return answer == ButtonNo ? index : index + 1;
    }
    while (!CreateDirectoryTree(installDir, &createdDirectories)) {
        if (ShowMessageBox(installDir + LoadText(IDS_NOT_CREATED), Str(), RetryCancelStop) == ButtonCancel)
            return index;
    }
    return index + 1;
}

int SetupApp::AdvanceFromComponents(int index)
{
    const unsigned char* selected = options.selected;
    if (selected[ExampleDatabase] == 1 && selected[MediaFiles] == 0 &&
        ShowMessageBox(LoadText(IDS_DATABASE_WITHOUT_MEDIA), LoadText(IDS_DATABASE_WITHOUT_MEDIA_CAPTION),
                       OkCancelInformation) == ButtonCancel)
        return index;
    if (selected[RealTimeClip] == 1 && selected[ExampleDatabase] == 0) {
        ShowMessageBox(LoadText(IDS_VIDEO_NEEDS_DATABASE), LoadText(IDS_VIDEO_NEEDS_DATABASE_CAPTION), OkInformation);
        return index;
    }
    // The drive index of the install directory's first letter; anything but
    // a letter gives an index that the disk-space query rejects (-1.0).
    Str letter = options.installDir.Left(1);
    letter.ToUpper();
    double free = FreeDiskSpace(letter.CharAt(0) - 'A');
    double required = static_cast<double>(options.totalSize);
    if (free >= required)
        return index + 1;
    int answer = ShowMessageBox(LoadText(IDS_DISK_FULL), LoadText(IDS_DISK_FULL_CAPTION), YesNoExclamation);
    return answer == ButtonNo ? index : index + 1;
}

void SetupApp::FinishInstall()
{
    Str setupDir;
    ModuleDirectory(setupDir);
    options.installDirCreated = false;
    for (int i = 0; i < createdDirectories.Count(); ++i) {
        if (createdDirectories[i].EqualsNoCase(options.installDir))
            options.installDirCreated = true;
    }
    CopyProgressDialog window(MainHandle(*this));
    SetupPrompts prompts(MainHandle(*this));
    InstallRun run(plan, options, setupDir, prompts, window);
    if (run.RunInstall()) {
        ShowMessageBox(LoadText(IDS_INSTALL_DONE), LoadText(IDS_INSTALL_DONE_CAPTION), OkInformation);
        return;
    }
    RemoveCreatedDirectories(createdDirectories);
    ShowMessageBox(LoadText(IDS_INSTALL_ABORTED), LoadText(IDS_INSTALL_ABORTED_CAPTION), OkExclamation);
}
