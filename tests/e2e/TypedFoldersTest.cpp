// Texts a person types into the install-directory and Start Menu folder
// fields, through the real wizard: a refused text shows its box and keeps
// its page; an accepted one installs and uninstalls to a clean machine.
// Sentinel files stand where a wrong path could reach (the drive's root,
// the Windows directory, the desktop, the Programs folder), and the CD
// folder, on a writable disk and Setup's current directory, must stay
// byte for byte as it was.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include "core/Product.h"
#include "tests/e2e/Install.h"
#include "tests/e2e/Scenario.h"
#include "tests/support/HostLink.h"
#include "tests/support/KnownFolder.h"

using namespace scenario;

namespace {

// The reasons the wizard gives, after the text as typed.
constexpr char DriveRoot[] = " is the root of a drive. Please install in a directory of its own...";
constexpr char DriveAlone[] = " is only a drive. Please type a directory on it, as C:\\Quorvex...";
constexpr char NotFull[] = " is not a full path. Please type it with its drive, as C:\\Program Files\\Quorvex...";
constexpr char DevicePath[] = " is a device path. Please type a plain path, as C:\\Quorvex...";
constexpr char Network[] = " is on the network. Please install on a drive of this computer...";
constexpr char DeviceName[] =
    " holds a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1, LPT1...)...";
constexpr char BadCharacter[] = " holds a character that Windows forbids in names ( < > : \" | ? * )...";
constexpr char BadName[] = " holds a name made only of dots, or a name ending with a dot or a blank...";
constexpr char WindowsFolder[] = " is the Windows directory or inside it. Please choose another directory...";
constexpr char ProgramFiles[] = " is the Program Files directory itself. Please install in a directory inside it...";
constexpr char UserFolder[] =
    " is one of your own folders (profile, Desktop, Documents, Start Menu). Please install in a directory of its own...";
constexpr char SetupFolder[] = " holds this setup or lies inside its directory. Please choose a directory elsewhere...";
constexpr char Startup[] =
    " is the Startup folder or inside it: everything in it would run at every logon. Please choose another directory...";
constexpr char KnownFolder[] =
    " is a folder of the system's (Music, Pictures, Downloads, Fonts...). Please install in a directory of its own...";
constexpr char MenuStartup[] =
    " is the Startup folder or inside it: its shortcuts would run at every logon. Please type another folder, as Quorvex...";
constexpr char MenuKnownFolder[] =
    " is a folder of the system's (Administrative Tools...). Please type a folder of its own, as Quorvex...";
constexpr char MenuOutside[] =
    " is not a folder inside the Start Menu's programs folder. Please type a folder name, as Quorvex...";

std::string TooLong(int excess)
{
    return " is " + std::to_string(excess) +
           " character(s) too long: some files of the Quorvex would pass the 260 characters Windows takes for a "
           "path...";
}

std::string MenuTooLong(int excess)
{
    return " is " + std::to_string(excess) +
           " character(s) too long: some shortcuts would pass the 260 characters Windows takes for a path...";
}

std::string SpecialFolder(int csidl)
{
    char buffer[MAX_PATH] = "";
    return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK ? buffer : "";
}

// A host symlink to a folder for the test's life, removed as a link: the
// scratch folder's own removal would walk into the folder it leads to.
class FolderLink {
public:
    FolderLink(const std::string& link, const std::string& folder) : link(link)
    {
        CreateDirectoryA(folder.c_str(), nullptr);
        made = MakeHostLink(link, UnixPath(folder));
    }
    ~FolderLink()
    {
        if (made) {
            EXPECT_TRUE(RemoveHostTree(link)) << link;
        }
    }
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;
    bool Made() const { return made; }

private:
    std::string link;
    bool made;
};

// Every file below root with its bytes.
std::map<std::string, std::string> TreeBytes(const std::string& root)
{
    std::map<std::string, std::string> bytes;
    for (const std::string& file : ListFiles(root))
        bytes[file] = ReadFile(root + "\\" + file);
    return bytes;
}

// The names directly in a folder.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// n characters of a name; a Japanese character (three bytes) when wide.
std::string NameOf(int n, bool wide = false)
{
    std::string name;
    for (int i = 0; i < n; ++i)
        name += wide ? "\xE3\x82\xAF" : "Q";
    return name;
}

class TypedFolders : public SampleCdTest {
protected:
    TypedFolders() : SampleCdTest("typed-cd") {}
    void SetUp() override
    {
        SampleCdTest::SetUp();
        if (Stopped())
            return;
        for (const std::string& dir : SentinelFolders())
            ASSERT_TRUE(WriteFile(dir + "\\" + SentinelName, SentinelText)) << dir;
        cdBefore = TreeBytes(cd.Path());
        ASSERT_FALSE(cdBefore.empty());
        rootBefore = Entries("C:");
        machineBefore = Snapshot(cd.Path());
        manifest = ReadFile(KIT_SOURCE_MANIFEST);
        ASSERT_FALSE(manifest.empty());
    }

    void TearDown() override
    {
        if (cdBefore.empty())
            return;
        // Whatever was typed, nothing was written where it must not be.
        EXPECT_TRUE(cdBefore == TreeBytes(cd.Path())) << "the CD folder changed";
        EXPECT_EQ(rootBefore, Entries("C:"));
        for (const std::string& dir : SentinelFolders()) {
            EXPECT_EQ(SentinelText, ReadFile(dir + "\\" + SentinelName)) << dir;
            DeleteFileA((dir + "\\" + SentinelName).c_str());
        }
        ClearProductRegistry();
    }

    std::vector<std::string> SentinelFolders() const
    {
        return {"C:", SpecialFolder(CSIDL_WINDOWS), DesktopFolder(), ProgramsFolder(), cd.Path()};
    }

    // The longest path, after the install directory and its backslash, that
    // an install of everything and a run over it make, as a file kept aside
    // (259 characters with the directory) and as a directory (247): the
    // longest install directory that fits is what is left of both limits.
    int LongestDirectoryThatFits() const
    {
        size_t file = strlen(PRODUCT_UNINSTALL_LOG);
        size_t dir = 0;
        for (size_t at = 0; (at = manifest.find("FILE=", at)) != std::string::npos; at += 5) {
            size_t end = manifest.find_first_of(",\r\n", at);
            std::string path = manifest.substr(at + 5, end - at - 5);
            file = std::max(file, path.size());
            size_t slash = path.rfind('\\');
            if (slash != std::string::npos)
                dir = std::max(dir, slash);
        }
        file += strlen(PRODUCT_KEPT_SUFFIX);
        return std::min(259 - 1 - static_cast<int>(file), 247 - 1 - static_cast<int>(dir));
    }

    // Types each text into the page's field and presses Next: the box says
    // the text and why, and the same page comes again with the text kept.
    void ExpectRefused(SetupRun& run, PageKind page, const char* caption,
                       const std::vector<std::pair<std::string, std::string>>& texts)
    {
        for (const auto& [typed, why] : texts) {
            SCOPED_TRACE(typed);
            ASSERT_EQ(page, KindOf(run.Current()));
            run.Type(IDC_FOLDER_TEXT, typed);
            run.Next();
            robot::MessageBoxView box;
            ASSERT_TRUE(run.Box(box));
            EXPECT_EQ(caption, box.caption);
            EXPECT_EQ(typed + why, box.text);
            EXPECT_EQ(std::vector<std::string>{"OK"}, box.buttons);
            robot::Answer(box, IDOK);
            robot::WaitGone(box.window);
            ASSERT_EQ(page, KindOf(run.Page()));
            EXPECT_EQ(typed, robot::Text(run.Control(IDC_FOLDER_TEXT)));
        }
    }

    void CancelWizard(SetupRun& run)
    {
        run.Cancel();
        EXPECT_EQ("Do you really want to exit Quorvex setup ?", run.AnswerBox(IDYES));
        DWORD code = 99;
        EXPECT_TRUE(run.WaitExit(code));
    }

    // Installs everything with these texts typed: the fields then show the
    // forms used (dir, menu), where the files, values and shortcuts are.
    // Then the uninstall, started as the list of installed software starts
    // it, leaves the machine as it was.
    void InstallAndUninstall(const std::string& typedDir, const std::string& dir, const std::string& typedMenu,
                             const std::string& menu)
    {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToInstallDir(run));
        run.Type(IDC_FOLDER_TEXT, typedDir);
        run.Next();
        ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
        run.Type(IDC_FOLDER_TEXT, typedMenu);
        run.Back();
        ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
        EXPECT_EQ(dir, robot::Text(run.Control(IDC_FOLDER_TEXT)));
        run.Next();
        EXPECT_EQ(ExistingFolderQuestion(dir), run.AnswerBox(IDYES));
        ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
        run.Next();
        ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
        run.Back();
        ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
        EXPECT_EQ(menu, robot::Text(run.Control(IDC_FOLDER_TEXT)));
        run.Next();
        ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
        ChooseComponents(run, Everything);
        ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));
        run.Next();
        ASSERT_EQ(InstallSucceeded, AnswerFinalBox(run));

        EXPECT_EQ(GoldenLines("everything.files"), ListFiles(dir));
        EXPECT_EQ(dir, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH"));
        EXPECT_EQ(menu, RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "MENU"));
        EXPECT_EQ(6u, ListFiles(ProgramsFolder() + "\\" + menu).size());

        ASSERT_EQ(dir + "\\" PRODUCT_UNINSTALL_EXE, UninstallEntryProgram());
        SetupRun uninstall(dir, PRODUCT_UNINSTALL_EXE);
        ASSERT_TRUE(uninstall.Started());
        EXPECT_EQ(ConfirmUninstall, uninstall.AnswerBox(IDYES));
        ASSERT_NE(nullptr, uninstall.Page("Uninstall"));
        HWND quit = uninstall.Button(QuitButtonId);
        ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(quit); }, 60000));
        robot::Click(quit);
        DWORD code = 99;
        ASSERT_TRUE(uninstall.WaitExit(code));
        EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir) && !Exists(BatchPath()); }, 30000))
            << "left: " << Joined(ListFiles(dir)) << (Exists(BatchPath()) ? " and the batch" : "");
        EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + menu));
        ExpectSameMachine(machineBefore, Snapshot(cd.Path()));
    }

    static constexpr char SentinelName[] = "kit-typed-sentinel.txt";
    static constexpr char SentinelText[] = "typed folders must not reach me";
    ScratchDir target{"typed-target"};
    std::map<std::string, std::string> cdBefore;
    std::vector<std::string> rootBefore;
    MachineState machineBefore;
    std::string manifest;
};

}  // namespace

TEST_F(TypedFolders, RefusedInstallDirectoriesSayWhyAndKeepThePage)
{
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    std::string windows = SpecialFolder(CSIDL_WINDOWS);
    int longest = LongestDirectoryThatFits();
    std::string tooLong = target.File(NameOf(longest - static_cast<int>(target.Path().size()) - 1 + 3));
    ASSERT_EQ(static_cast<size_t>(longest + 3), tooLong.size());
    std::string at259 = target.File(NameOf(259 - static_cast<int>(target.Path().size()) - 1));
    // The system's own folders, the user's and everyone's, and one that a
    // link of the user's leads to.
    std::string startup = KnownFolderPath(FOLDERID_Startup);
    ASSERT_FALSE(startup.empty());
    FolderLink musicLink(target.File("music-link"), KnownFolderPath(FOLDERID_Music));
    ASSERT_TRUE(musicLink.Made());
    ExpectRefused(run, PageKind::InstallDir, "Install directory",
                  {
                      {"C:\\", DriveRoot},
                      {"C:", DriveAlone},
                      {"c:/", DriveRoot},
                      {windows, WindowsFolder},
                      {windows + "\\system32", WindowsFolder},
                      {"Quorvex", NotFull},
                      {".\\Quorvex", NotFull},
                      {"..\\Quorvex", NotFull},
                      {"\\Quorvex", NotFull},
                      {"\\\\?\\C:\\Quorvex", DevicePath},
                      {"\\\\kit-server\\share\\Quorvex", Network},
                      {"C:\\Quorvex\\NUL", DeviceName},
                      {"C:\\aux.txt", DeviceName},
                      {"C:\\Quo|rvex?", BadCharacter},
                      {"C:\\Quorvex\\..\\Windows", BadName},
                      {cd.Path(), SetupFolder},
                      {cd.File("Test"), SetupFolder},
                      {"C:\\kit-e2e", SetupFolder},
                      {SpecialFolder(CSIDL_PROGRAM_FILES), ProgramFiles},
                      {SpecialFolder(CSIDL_PROFILE), UserFolder},
                      {SpecialFolder(CSIDL_PERSONAL), UserFolder},
                      {DesktopFolder(), UserFolder},
                      {ProgramsFolder(), UserFolder},
                      {startup, Startup},
                      {startup + "\\Quorvex", Startup},
                      {KnownFolderPath(FOLDERID_CommonStartup), Startup},
                      {KnownFolderPath(FOLDERID_Music), KnownFolder},
                      {KnownFolderPath(FOLDERID_SendTo), KnownFolder},
                      {KnownFolderPath(FOLDERID_PublicMusic), KnownFolder},
                      {target.File("music-link"), KnownFolder},
                      {tooLong, TooLong(3)},
                      {at259, TooLong(259 - longest)},
                  });
    // An empty field is named by the reason alone.
    run.Type(IDC_FOLDER_TEXT, "");
    run.Next();
    EXPECT_EQ("Please type the directory where the Quorvex will be installed...", run.AnswerBox(IDOK));
    ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
    CancelWizard(run);
    EXPECT_FALSE(Exists("C:\\Quorvex"));
    EXPECT_TRUE(ListFiles(target.Path()).empty());
}

TEST_F(TypedFolders, RefusedMenuFoldersSayWhyAndKeepThePage)
{
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    run.Type(IDC_FOLDER_TEXT, target.File("Quorvex"));
    run.Next();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    int room = 259 - static_cast<int>(ProgramsFolder().size()) - 1 - static_cast<int>(strlen("\\Uninstall Quorvex.LNK"));
    std::string startup = KnownFolderPath(FOLDERID_Startup);
    ASSERT_EQ(0, _strnicmp(startup.c_str(), ProgramsFolder().c_str(), ProgramsFolder().size()));
    FolderLink musicLink(ProgramsFolder() + "\\kit-music-link", KnownFolderPath(FOLDERID_Music));
    ASSERT_TRUE(musicLink.Made());
    ExpectRefused(run, PageKind::MenuFolder, "Start Menu folder",
                  {
                      {"..\\x", MenuOutside},
                      {"..\\..\\Desktop", MenuOutside},
                      {"Games\\..\\..\\x", MenuOutside},
                      {"C:\\Temp\\Menu", MenuOutside},
                      {"Quo|rvex?", BadCharacter},
                      {"Games\\NUL", DeviceName},
                      {"Games \\Quorvex", BadName},
                      {NameOf(room + 1), MenuTooLong(1)},
                      {startup.substr(ProgramsFolder().size() + 1), MenuStartup},
                      {"startup\\Quorvex", MenuStartup},
                      {"Administrative Tools", MenuKnownFolder},
                      {"kit-music-link", MenuKnownFolder},
                  });
    // The refusal as the user sees it.
    run.Type(IDC_FOLDER_TEXT, "Startup\\Quorvex");
    run.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_TRUE(robot::WaitPainted(box.window));
    run.Screenshot("typed-menu-startup.bmp");
    robot::Answer(box, IDOK);
    robot::WaitGone(box.window);
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    CancelWizard(run);
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\Games"));
}

TEST_F(TypedFolders, AcceptedTextsInstallInTheFormShownAndUninstallToACleanMachine)
{
    const std::string dir = target.File("Quorvex");
    std::string slashed = dir;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    {
        SCOPED_TRACE("blanks, forward slashes and a trailing dot");
        InstallAndUninstall("  " + slashed + ". ", dir, "/Brenlo Typed/Quorvex. ", "Brenlo Typed\\Quorvex");
    }
    {
        // Counted in characters: 96 characters, 282 bytes, with a Greek menu
        // folder. Two names of 46: the host's file system holds 255 bytes a
        // name, and Wine cuts a longer name short on the host's side.
        SCOPED_TRACE("C:\\ and 92 Japanese characters in two names");
        std::string parent = "C:\\" + NameOf(46, true);
        std::string japanese = parent + "\\" + NameOf(46, true);
        RemoveTree(parent);
        InstallAndUninstall(japanese, japanese, "\xCE\x9A\xCF\x89\xCE\xB4\xCE\xB9\xCE\xBA\xCF\x8C\xCF\x82",
                            "\xCE\x9A\xCF\x89\xCE\xB4\xCE\xB9\xCE\xBA\xCF\x8C\xCF\x82");
        RemoveTree(parent);
    }
    {
        // The longest directory that fits: its longest file is 259 characters.
        SCOPED_TRACE("the longest install directory");
        int longest = LongestDirectoryThatFits();
        std::string name = NameOf(longest - static_cast<int>(target.Path().size()) - 1);
        InstallAndUninstall(target.File(name), target.File(name), "Quorvex", "Quorvex");
    }
}
