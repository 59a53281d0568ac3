/*
 * Drives Setup and its uninstaller through their windows and compares the machine before and
 * after. The wizard steps build on each other: WizardToSummary walks the pages and leaves the
 * components page to ChooseComponents, and AnswerFinalBox ends the run.
 * UninstallByTheEntryToACleanMachine starts the registered command, hands the run to
 * UninstallToTheEnd and checks a new Snapshot against one taken before the install. Other helpers
 * change a CD folder before Setup is started from it. Most steps report through gtest, so a failed
 * ASSERT leaves just the function it stands in.
 */
#include "tests/e2e/Install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/Product.h"
#include "install/Components.h"
#include "install/CopyStage.h"
#include "manifest/InstallPlan.h"
#include "release/pak/Archive.h"
#include "streams/FileStream.h"
#include "system/AccessRules.h"
#include "system/FolderSecurity.h"

namespace scenario {

bool MeasureSizes(const std::string& cdDir, InstallOptions& sizes)
{
    InstallPlan plan;
    FileStream manifest(Str(KIT_SOURCE_MANIFEST));
    if (!plan.Parse(manifest))
        return false;
    RealDisk disk;
    MeasureComponentSizes(plan, Str(cdDir.c_str()), disk, sizes);
    return true;
}

std::string SampleProduct()
{
    return WindowsPathFromEnvironment("KIT_SAMPLE_PRODUCT");
}

namespace {

// The registry trees an install touches, flattened to "key|value=data".
void DumpKey(HKEY root, const std::string& path, std::map<std::string, std::string>& out)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char name[1024];
    BYTE data[4096];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        out[path + "|" + name] = std::string(reinterpret_cast<char*>(data), dataSize);
    }
    // The names are gathered first so that the key is closed before the recursion, which then
    // holds one key open at a time however deep the tree is.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    RegCloseKey(key);
    // Makes an entry for the key itself, so that a key without values is seen too. The default
    // value has an empty name and lands on the same entry; appending nothing keeps its data.
    out[path + "|"] += "";
    // An empty path stands for the root itself, whose subkeys must not start with a backslash.
    for (const std::string& sub : subkeys)
        DumpKey(root, path.empty() ? sub : path + "\\" + sub, out);
}

void SetCheck(SetupRun& run, int id, bool on)
{
    // A click toggles the box, so it is made only when the state differs; the wait then lets the
    // program take the click before the next box is handled.
    if (robot::Checked(run.Control(id)) != on)
        robot::Click(run.Control(id));
    robot::WaitFor([&] { return robot::Checked(run.Control(id)) == on; });
}

}  // namespace

void ChooseComponents(SetupRun& run, const Choice& choice)
{
    SetCheck(run, IDC_MEDIA_FILES, choice.media);
    SetCheck(run, IDC_DATABASE, choice.database);
    SetCheck(run, IDC_REALTIME_CLIP, choice.realTime);
    SetCheck(run, IDC_MPEG_CLIP, choice.mpeg);
    run.Next();
    // This pairing alone brings up the note, which has to be answered before the next page can be
    // looked at. Comparing find with 0 checks that the text starts with these words.
    if (choice.database && !choice.media) {
        EXPECT_EQ(0u, run.AnswerBox(IDOK).find("If you install the example database without"));
    }
}

void ClickLauncherLink(HWND link)
{
    RECT r;
    GetClientRect(link, &r);
    // A client rectangle starts at 0,0, so half of right and bottom is the middle: a link of 200
    // by 40 is pressed at 100,20. Both messages are posted to one queue and arrive in this order,
    // the move before the release.
    PostMessageA(link, WM_MOUSEMOVE, 0, MAKELPARAM(r.right / 2, r.bottom / 2));
    PostMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, r.bottom / 2));
}

std::string AnswerFinalBox(SetupRun& run, std::string* caption)
{
    robot::MessageBoxView box;
    if (!run.Box(box, 120000))
        return "<no final box>";
    if (caption != nullptr)
        *caption = box.caption;
    robot::Answer(box, IDOK);
    // A start value that is not 0, so that a code never filled in cannot pass for success.
    DWORD code = 99;
    EXPECT_TRUE(run.WaitExit(code));
    EXPECT_EQ(0u, code);
    return box.text;
}

std::string OpenFolderSentence(const std::string& dir)
{
    Str sddl;
    if (!ReadFolderSecurity(dir.c_str(), sddl))
        return "";
    // Empty has two meanings here: the folder is closed to such users, or its security could not
    // be read.
    return LetsUntrustedChange(sddl) ? OpenFolder : "";
}

std::string ExistingFolderQuestion(const std::string& dir, const std::string& versions)
{
    std::string open = OpenFolderSentence(dir);
    if (versions.empty() && open.empty())
        return dir + " already exist. Install here anyway ?";
    // The parts are joined without spaces: OpenFolder brings its own leading space, and versions
    // must do the same.
    return dir + " already exist." + versions + open + " Install here anyway ?";
}

std::map<std::string, std::string> FileContents(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const std::string& f : ListFiles(dir))
        files[f] = ReadFile(dir + "\\" + f);
    return files;
}

void UninstallByTheEntryToACleanMachine(const std::string& dir, const MachineState& before, const std::string& cdDir)
{
    std::string command = RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "UninstallString");
    // Takes what stands between the quotes: in "C:\Q\U.exe" the closing quote is at 11, so 10
    // characters from 1 on give C:\Q\U.exe. The path is then split at its last backslash into the
    // folder and the program to start.
    if (command.size() > 1 && command.front() == '"')
        command = command.substr(1, command.find('"', 1) - 1);
    ASSERT_TRUE(Exists(command)) << command;
    size_t slash = command.rfind('\\');
    SetupRun run(command.substr(0, slash), command.substr(slash + 1));
    std::vector<std::wstring> leftovers;
    UninstallToTheEnd(run, leftovers, IDNO, 120000);
    EXPECT_TRUE(leftovers.empty()) << "the uninstaller offered files the log did not name";
    // The folder and the batch may outlive the uninstaller's process, so both are waited for.
    // Snapshot lists the files of the Windows directory and would otherwise report a batch still
    // there as added.
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(dir) && !Exists(BatchPath()); }, 30000))
        << "left in the install directory: " << ListFiles(dir).size() << " files";
    ExpectSameMachine(before, Snapshot(cdDir));
}

bool WizardToSummary(SetupRun& run, const std::string& installDir, const std::string& menuFolder,
                     const Choice& choice, bool movesInstallation)
{
    bool ok = false;
    // ASSERT macros return without a value, which a function returning bool does not allow, hence
    // the void lambda. Any early return from it leaves ok false.
    [&] {
        ASSERT_TRUE(WizardToInstallDir(run));
        run.Type(IDC_FOLDER_TEXT, installDir);
        // Looked at before Next: the wizard makes the folder when it was
        // not there.
        bool existed = IsDirectory(installDir);
        run.Next();
        // The question about moving the installation comes before the one about an existing
        // folder, and each box has to be answered before the menu folder page shows.
        if (movesInstallation) {
            EXPECT_EQ(0u, run.AnswerBox(IDYES).find("Quorvex is already installed in "));
        }
        if (existed)
            run.AnswerBox(IDYES);
        ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
        run.Type(IDC_FOLDER_TEXT, menuFolder);
        run.Next();
        ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
        ChooseComponents(run, choice);
        ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));
        ok = true;
    }();
    return ok;
}

bool ReplaceManifest(const std::string& exe, const std::string& manifest)
{
    HANDLE update = BeginUpdateResourceA(exe.c_str(), FALSE);
    if (update == nullptr)
        return false;
    bool ok = UpdateResourceA(update, "TXT", MAKEINTRESOURCEA(IDR_MANIFEST), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                              const_cast<char*>(manifest.data()), static_cast<DWORD>(manifest.size())) != 0;
    // TRUE as the second argument discards the update, so a failed replacement leaves the program
    // as it was. Success needs both the update and the writing of it.
    return EndUpdateResourceA(update, ok ? FALSE : TRUE) != 0 && ok;
}

std::string AddLargePackedMember(const std::string& cdDir, size_t size)
{
    // Letters drawn at random from sixteen: the data compress by a third
    // into short matches, so that the member's stored data are many
    // buffers long and decode like real data, not like a run of one byte.
    std::string big(size, '\0');
    // A fixed seed gives the same bytes at every run. The unsigned product wraps at 32 bits, and
    // the top byte picks one of the first 16 characters: the first x is 3554416254, its top byte
    // 211, 211 % 16 is 3, and so the member starts with "r".
    unsigned x = 12345;
    for (size_t i = 0; i < big.size(); ++i) {
        x = x * 1103515245u + 12345u;
        big[i] = "Quorvex large member "[(x >> 24) % 16];
    }
    ScratchDir extra("extra");
    bool ok = WriteFile(extra.File("BIG.DAT"), big);
    // Each step runs only while ok holds, so the first failure skips the rest and ends in the one
    // report below.
    for (const char* packed : {"QUORVEX.EXE", "Editor.exe", "QUORVEX.HTM"})
        ok = ok && CopyFileA((SampleProduct() + "\\" + packed).c_str(), extra.File(packed).c_str(), FALSE);
    BuildOptions options;
    options.sourceDir = extra.Path();
    std::string error;
    ok = ok && BuildArchive(cdDir + "\\Setup.pak", {"QUORVEX.EXE", "Editor.exe", "QUORVEX.HTM", "BIG.DAT"}, options,
                            error);
    // Starts from the source manifest, not from the one in the CD's Setup.exe, so a manifest
    // replaced there earlier is lost. The line searched for includes its CRLF, which puts the new
    // line directly after it.
    std::string manifest = ReadFile(KIT_SOURCE_MANIFEST);
    const std::string after = "FILE=Editor.exe,1\r\n";
    size_t at = manifest.find(after);
    ok = ok && at != std::string::npos;
    if (ok) {
        manifest.insert(at + after.size(), "FILE=BIG.DAT,1\r\n");
        ok = ReplaceManifest(cdDir + "\\Setup.exe", manifest);
    }
    if (!ok) {
        ADD_FAILURE() << "cannot add BIG.DAT to " << cdDir << " " << error;
        return "";
    }
    return big;
}

void ConfirmUninstallWithYes(SetupRun& run)
{
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    ASSERT_EQ(ConfirmUninstall, box.text);
    robot::Answer(box, IDYES);
    // Waits for the box to go, so that a caller looking for the next box does not find this one
    // again.
    ASSERT_TRUE(robot::WaitGone(box.window));
}

std::string CannotDelete(const std::string& path)
{
    return "Cannot delete " + path + "... If the Quorvex is running, please close it and press Retry.";
}

void UninstallToTheEnd(SetupRun& run, std::vector<std::wstring>& leftovers, int leftoverButton, DWORD deadlineMs)
{
    ASSERT_TRUE(run.Started());
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    ASSERT_EQ(ConfirmUninstall, box.text);
    robot::Answer(box, IDYES);
    robot::WaitGone(box.window);

    HWND dialog = nullptr;
    HWND page = nullptr;
    // Looks the page up anew at each poll and keeps it in page, which the click on Quit below
    // uses. An enabled Quit button is taken as the end of the uninstall.
    auto quitReady = [&] {
        page = WaitPage(run.Pid(), nullptr, "Uninstall", 0);
        return page != nullptr && robot::Enabled(robot::Control(page, QuitButtonId));
    };
    // Whichever comes first ends the wait: the leftover files dialog or the enabled Quit button.
    // With the dialog found, quitReady is not asked in that round, so it is waited for again once
    // the dialog has been answered.
    ASSERT_TRUE(robot::WaitFor(
        [&] {
            dialog = robot::FindTopWindow("Unknown files", run.Pid());
            return dialog != nullptr || quitReady();
        },
        deadlineMs));
    if (dialog != nullptr) {
        HWND list = GetDlgItem(dialog, IDC_UNKNOWN_FILES_LIST);
        int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        // The list box copies its text across processes in UTF-16 only.
        for (int i = 0; i < count; ++i) {
            WCHAR item[MAX_PATH] = L"";
            // The length leaves out the terminating null, so at most 259 characters fit into the
            // 260 of item. A longer entry is recorded as an empty string and still counts as a
            // leftover.
            if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < MAX_PATH)
                SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            leftovers.push_back(item);
        }
        robot::Click(GetDlgItem(dialog, leftoverButton));
        ASSERT_TRUE(robot::WaitGone(dialog));
        ASSERT_TRUE(robot::WaitFor(quitReady, deadlineMs));
    }
    robot::Click(robot::Control(page, QuitButtonId));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitExit(code, deadlineMs));
    EXPECT_EQ(0u, code);
}

MachineState Snapshot(const std::string& cdDir)
{
    MachineState s;
    DumpKey(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey, s.registry);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", s.registry);
    DumpKey(HKEY_CLASSES_ROOT, "", s.registry);
    DumpKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", s.registry);
    for (const std::string& root : {std::string("C:\\kit-e2e"), ProgramsFolder(), DesktopFolder()}) {
        for (const std::string& f : ListFiles(root)) {
            std::string path = root + "\\" + f;
            // Compares the start of the path without regard to case. cdDir must not be empty: a
            // comparison of 0 characters matches every path and would leave out all files of these
            // folders.
            if (_strnicmp(path.c_str(), cdDir.c_str(), cdDir.size()) != 0)
                s.files.push_back(path);
        }
    }
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(windows) + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Just the files directly in the Windows directory; its subfolders are not entered.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                s.files.push_back(std::string(windows) + "\\" + found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // ExpectSameMachine compares the lists element by element, so the order must not depend on how
    // the folders were enumerated.
    std::sort(s.files.begin(), s.files.end());
    return s;
}

void ExpectSameMachine(const MachineState& before, const MachineState& after)
{
    EXPECT_EQ(before.files, after.files);
    // This pass finds what was added; the next one finds what is gone or holds other data. Since
    // DumpKey gives each key an entry of its own, an empty key left behind fails here too.
    for (const auto& entry : after.registry)
        EXPECT_TRUE(before.registry.count(entry.first)) << "added: " << entry.first;
    for (const auto& entry : before.registry) {
        auto found = after.registry.find(entry.first);
        EXPECT_TRUE(found != after.registry.end() && found->second == entry.second) << "changed: " << entry.first;
    }
}

std::string ProgramsFolder()
{
    return RegistryValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Programs");
}

std::string DesktopFolder()
{
    return RegistryValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Desktop");
}

}  // namespace scenario
