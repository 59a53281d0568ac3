// The install role: the wizard's page loop and what Next does on each page.
#include <windows.h>

#include "core/Product.h"
#include "core/Version.h"
#include "install/Components.h"
#include "install/InstallRun.h"
#include "install/ProductEntry.h"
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
#include "streams/FileStream.h"
#include "streams/ResourceStream.h"
#include "system/DiskSpace.h"
#include "system/FileTypes.h"
#include "system/FolderSecurity.h"
#include "system/PathRules.h"
#include "system/Paths.h"
#include "system/Registry.h"
#include "uninstall/UninstallRun.h"
#include "win/FrameWindow.h"
#include "win/Text.h"

namespace {

// This is also the loop's end mark: RunWizard runs while index is below it, so returning PageCount
// from a page ends the wizard. It must equal the number of PageIndex values.
constexpr int PageCount = 6;

// The order here is the order of showing, because Next adds one to the index and Back takes one
// off.
enum PageIndex { Splash, Licence, InstallDir, MenuFolder, Components, Summary };

// The read's outcome is not reported. RunWizard takes an empty string to mean that there is
// nothing to reuse and puts the product's default in its place.
Str ProductValue(const char* valueName)
{
    Str value;
    RegistryReadString(Str(PRODUCT_KEY) + valueName, value, HKEY_LOCAL_MACHINE);
    return value;
}

// The text that says why a typed folder is refused, for each fault; the
// Start Menu folder has texts of its own for the system's folders.
unsigned RefusalText(PathFault fault, bool menuField)
{
    if (menuField && fault == PathFault::StartupFolder)
        return IDS_MENU_STARTUP;
    if (menuField && fault == PathFault::KnownFolder)
        return IDS_MENU_KNOWN_FOLDER;
    switch (fault) {
    case PathFault::Empty:
        return IDS_DIR_EMPTY;
    case PathFault::Relative:
        return IDS_DIR_RELATIVE;
    case PathFault::DriveAlone:
        return IDS_DIR_DRIVE_ALONE;
    case PathFault::Network:
        return IDS_DIR_NETWORK;
    case PathFault::DevicePath:
        return IDS_DIR_DEVICE_PATH;
    case PathFault::BadCharacter:
        return IDS_DIR_BAD_CHARACTER;
    case PathFault::DeviceName:
        return IDS_DIR_DEVICE_NAME;
    case PathFault::BadName:
        return IDS_DIR_BAD_NAME;
    case PathFault::NameTooLong:
        return IDS_DIR_NAME_TOO_LONG;
    case PathFault::DriveRoot:
        return IDS_DIR_DRIVE_ROOT;
    case PathFault::WindowsFolder:
        return IDS_DIR_WINDOWS;
    case PathFault::StartupFolder:
        return IDS_DIR_STARTUP;
    case PathFault::ProgramFiles:
        return IDS_DIR_PROGRAM_FILES;
    case PathFault::UserFolder:
        return IDS_DIR_USER_FOLDER;
    case PathFault::KnownFolder:
        return IDS_DIR_KNOWN_FOLDER;
    case PathFault::SetupFolder:
        return IDS_DIR_SETUP_FOLDER;
    case PathFault::OutsidePrograms:
        return IDS_MENU_OUTSIDE;
    case PathFault::TooLong:
    case PathFault::None:
        break;
    }
    return IDS_DIR_TOO_LONG;
}

// Says why typed is refused, the text first as the user typed it, under
// the caption of its field; excess is how many characters too long it is,
// for TooLong.
void ShowRefusal(const Str& typed, PathFault fault, int excess, bool menuField)
{
    unsigned tooLongText = menuField ? IDS_MENU_TOO_LONG : IDS_DIR_TOO_LONG;
    Str why = LoadText(fault == PathFault::TooLong ? tooLongText : RefusalText(fault, menuField));
    if (fault == PathFault::TooLong)
        why.Format(why.CStr(), excess);
    // The typed text is never a format: a "%" in it stays a "%".
    Str text = fault == PathFault::Empty ? why : typed + why;
    ShowMessageBox(text, LoadText(menuField ? IDS_MENU_CAPTION : IDS_DIR_CAPTION), OkExclamation);
}

// The version of the installation there is, from its uninstall entry;
// empty for one whose entry names none (an earlier kit's) or that has none.
Str InstalledVersion()
{
    UninstallEntry entry;
    if (!ReadUninstallEntry(Str(PRODUCT_TITLE), entry))
        return Str();
    return entry.displayVersion;
}

// The sentence of an existing folder that users who are not administrators
// can change, or nothing.
Str OpenFolderSentence(const Str& dir)
{
    return IsFolderOpen(dir) ? LoadText(IDS_DIR_OPEN) : Str();
}

// "dir already exist. Install here anyway ?", with the versions of the
// installation in it and of this CD where there is one (installed is then
// its version) and the open folder's sentence where it is open.
Str ExistingFolderQuestion(const Str& dir, const Str* installed)
{
    Str version;
    if (installed != nullptr && installed->IsEmpty())
        version.Format(LoadText(IDS_NO_VERSION_HERE).CStr(), ProductVersion().CStr());
    else if (installed != nullptr)
        version.Format(LoadText(IDS_VERSION_HERE).CStr(), installed->CStr(), ProductVersion().CStr());
    Str open = OpenFolderSentence(dir);
    if (version.IsEmpty() && open.IsEmpty())
        return dir + LoadText(IDS_DIR_EXISTS);
    return dir + LoadText(IDS_DIR_EXISTS_START) + version + open + LoadText(IDS_INSTALL_HERE_ANYWAY);
}

// The background window, which owns the pages and the copy window.
HWND MainHandle(const App& app)
{
    // Null when there is no background window; the pages and message windows are then created
    // without an owner.
    return app.MainWindow() != nullptr ? app.MainWindow()->Handle() : nullptr;
}

}  // namespace

// The caller owns the returned page and must delete it. Pages work from options, which is also
// where the Advance methods look for the user's choices, so nothing has to be fetched from the
// page itself.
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
    // Summary shares the default branch, so every index yields a page and the caller needs no null
    // check.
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
    installedDir = options.installDir;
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
        return AdvanceFromMenuFolder(index);
    case Components:
        return AdvanceFromComponents(index);
    case Summary:
        // The wizard ends here whether the install succeeded or not; FinishInstall has already
        // told the user which.
        FinishInstall();
        return PageCount;
    default:
        return index + 1;
    }
}

int SetupApp::AdvanceFromInstallDir(int index)
{
    Str& installDir = options.installDir;
    Str setupDir;
    ModuleDirectory(setupDir);
    // A refused text stays in the field as typed; an accepted one is shown
    // in the form the install uses.
    Str normal;
    PathFault fault = NormalInstallDir(installDir, normal);
    int excess = 0;
    if (fault == PathFault::None) {
        LongPathName(normal, normal);
        fault = ProtectedFolderFault(normal, setupDir);
    }
    if (fault == PathFault::None) {
        excess = InstallPathExcess(plan, normal);
        if (excess > 0)
            fault = PathFault::TooLong;
    }
    if (fault != PathFault::None) {
        ShowRefusal(installDir, fault, excess, false);
        return index;
    }
    installDir = normal;
    // An older CD over a newer installation asks first, wherever it is to
    // go; over the installation's own folder that question is the folder's.
    Str installedVersion = InstalledVersion();
    bool installedHere = HasInstallation() && !IsAnotherFolder(installDir);
    if (HasInstallation() && CompareVersions(installedVersion, ProductVersion()) > 0) {
        if (!ConfirmOlderVersion(installedVersion, installedHere))
            return index;
        if (installedHere)
            return index + 1;
    }
    // One product, one installation: an install into another folder
    // uninstalls the one there is first, or stays on the page.
    // It goes before the wizard makes anything for the new one: a run cut
    // off while it goes leaves only the earlier installation's own way
    // back, its uninstaller and its log, whose removal go last.
    if (IsAnotherFolder(installDir)) {
        Str question = LoadText(IDS_MOVE_INSTALLATION) + installedDir + LoadText(IDS_MOVE_INSTALLATION_END);
        if (ShowMessageBox(question, LoadText(IDS_MOVE_INSTALLATION_CAPTION), YesNoQuestion) == ButtonNo)
            return index;
        if (!UninstallEarlier())
            return index;
    }
    if (DirectoryExists(installDir)) {
        Str question = ExistingFolderQuestion(installDir, installedHere ? &installedVersion : nullptr);
        int answer = ShowMessageBox(question, LoadText(IDS_DIR_EXISTS_CAPTION), YesNoQuestion);
        return answer == ButtonNo ? index : index + 1;
    }
    while (!CreateInstallDirectoryTree(installDir, &createdDirectories)) {
        if (ShowMessageBox(installDir + LoadText(IDS_NOT_CREATED), Str(), RetryCancelStop) == ButtonCancel)
            return index;
    }
    return index + 1;
}

int SetupApp::AdvanceFromMenuFolder(int index)
{
    // The uninstaller's rules, so that whatever the install makes under the
    // programs folder the uninstall removes.
    Str normal;
    PathFault fault = NormalMenuFolder(options.menuFolder, normal);
    int excess = 0;
    if (fault == PathFault::None)
        fault = ProtectedMenuFolderFault(ProgramsFolder(), normal);
    if (fault == PathFault::None) {
        excess = MenuPathExcess(plan, ProgramsFolder(), normal);
        if (excess > 0)
            fault = PathFault::TooLong;
    }
    if (fault != PathFault::None) {
        ShowRefusal(options.menuFolder, fault, excess, true);
        return index;
    }
    options.menuFolder = normal;
    return index + 1;
}

int SetupApp::AdvanceFromComponents(int index)
{
    const unsigned char* selected = options.selected;
    // This is only a warning: OK continues with the checks below, Cancel stays on the page.
    if (selected[ExampleDatabase] == 1 && selected[MediaFiles] == 0 &&
        ShowMessageBox(LoadText(IDS_DATABASE_WITHOUT_MEDIA), LoadText(IDS_DATABASE_WITHOUT_MEDIA_CAPTION),
                       OkCancelInformation) == ButtonCancel)
        return index;
    // Unlike the warning above, this cannot be passed: the user must change the selection or leave
    // the page.
    if (selected[RealTimeClip] == 1 && selected[ExampleDatabase] == 0) {
        ShowMessageBox(LoadText(IDS_VIDEO_NEEDS_DATABASE), LoadText(IDS_VIDEO_NEEDS_DATABASE_CAPTION), OkInformation);
        return index;
    }
    // The drive index of the install directory's first letter; anything but
    // a letter gives an index that the disk-space query rejects (-1.0).
    Str letter = options.installDir.Left(1);
    letter.ToUpper();
    // For example, "d:\games" gives 'D' - 'A' = 3. A rejected index gives -1.0, which is below any
    // required size, so it leads to the disk-full question and not silently onward.
    double free = FreeDiskSpace(letter.CharAt(0) - 'A');
    double required = static_cast<double>(options.totalSize);
    if (free >= required)
        return index + 1;
    // The user may go on despite the shortage; only No returns to the page.
    int answer = ShowMessageBox(LoadText(IDS_DISK_FULL), LoadText(IDS_DISK_FULL_CAPTION), YesNoExclamation);
    return answer == ButtonNo ? index : index + 1;
}

void SetupApp::FinishInstall()
{
    Str setupDir;
    ModuleDirectory(setupDir);
    options.installDirCreated = false;
    options.foldersMadeAbove = 0;
    for (int i = 0; i < createdDirectories.Count(); ++i) {
        if (createdDirectories[i].EqualsNoCase(options.installDir))
            options.installDirCreated = true;
        else if (IsPathAtOrBelow(options.installDir, createdDirectories[i]))
            ++options.foldersMadeAbove;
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

bool SetupApp::HasInstallation() const
{
    return !installedDir.IsEmpty() && FileExists(JoinPath(installedDir, Str(PRODUCT_UNINSTALL_LOG)));
}

bool SetupApp::ConfirmOlderVersion(const Str& installedVersion, bool installedHere) const
{
    Str question;
    question.Format(LoadText(IDS_OLDER_VERSION).CStr(), installedVersion.CStr(), installedDir.CStr(),
                    ProductVersion().CStr());
    if (installedHere)
        question += OpenFolderSentence(installedDir);
    question += LoadText(IDS_OLDER_VERSION_END);
    return ShowMessageBox(question, LoadText(IDS_OLDER_VERSION_CAPTION), YesNoQuestionNoDefault) == ButtonYes;
}

bool SetupApp::IsAnotherFolder(const Str& dir) const
{
    if (!HasInstallation())
        return false;
    // Compared in their long forms: a short name or another letter case is
    // the same folder.
    Str installed;
    Str typed;
    if (!LongPathName(installedDir, installed))
        installed = installedDir;
    if (!LongPathName(dir, typed))
        typed = dir;
    return !installed.EqualsNoCase(typed);
}

namespace {

// The uninstall run as the wizard gives it: the user has answered its
// question already, and the run shows no page of its own; the files left
// in the installation's folders are offered as the uninstaller offers them.
class EarlierUninstall : public UninstallPrompts, public UninstallProgress {
public:
    explicit EarlierUninstall(UninstallPrompts& prompts) : prompts(prompts) {}
    bool ConfirmUninstall() override { return true; }
    bool AskRetryDelete(const Str& path) override { return prompts.AskRetryDelete(path); }
    void OfferLeftoverFiles(const Str& installDir, const InstallPlan& log) override
    {
        prompts.OfferLeftoverFiles(installDir, log);
    }
    void StepDone() override {}
    void Finish(UninstallEnd) override {}

private:
    UninstallPrompts& prompts;
};

}  // namespace

bool SetupApp::UninstallEarlier()
{
    // The installation the PATH value names and the log beside it, as the
    // uninstaller finds it; never one that moved since the wizard started.
    InstallPlan earlier;
    InstallOptions where;
    bool registered = false;
    if (FindInstallation(earlier, where, Str(), registered) != Installation::Found ||
        !where.installDir.EqualsNoCase(installedDir))
        return true;
    SetupPrompts prompts(MainHandle(*this));
    EarlierUninstall silent(prompts);
    UninstallRun run(earlier, plan, where, registered, silent, silent);
    run.UninstallWithProgress();
    // The uninstall's end, as its own page would say it. A file that stays
    // keeps the earlier installation's record (its log, uninstaller, values
    // and entry): an install elsewhere would take its values and entry
    // over and leave the file and its record to nobody, so the wizard
    // stays on the page until that installation is finished. Files held
    // are the next start's, with their folder.
    Str caption = LoadText(IDS_MOVE_INSTALLATION_CAPTION);
    UninstallEnd end = run.End();
    if (end == UninstallEnd::FilesKept) {
        ShowMessageBox(LoadText(IDS_FILES_KEPT) + LoadText(IDS_MOVE_FINISH_EARLIER) + installedDir +
                           LoadText(IDS_MOVE_FINISH_EARLIER_END),
                       caption, OkExclamation);
        return false;
    }
    if (end == UninstallEnd::AtNextStart)
        ShowMessageBox(LoadText(IDS_RESTART_FINISHES), caption, OkInformation);
    installedDir = Str();
    return true;
}
