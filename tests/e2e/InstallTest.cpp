// Installs of the sample CD through the real wizard: what lands on disk, in
// the log, in the registry and in the shortcut folders, and the undo of a
// failed or cancelled install.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>

#include "core/Product.h"
#include "manifest/InstallPlan.h"
#include "tests/e2e/FaultCd.h"
#include "tests/e2e/Install.h"
#include "tests/support/HostLink.h"
#include "tests/support/ShortcutFile.h"
#include "release/pak/Archive.h"

using namespace scenario;

namespace {

// The manifest's lines as records, for the checks that go over its entries.
struct ManifestLine {
    std::string keyword;
    std::vector<std::string> fields;  // the value split at every comma
    std::string value;
};

std::vector<ManifestLine> ReadManifest(const std::string& text)
{
    std::vector<ManifestLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || equals == std::string::npos)
            continue;
        ManifestLine m;
        m.keyword = line.substr(0, equals);
        m.value = line.substr(equals + 1);
        for (size_t f = 0;;) {
            size_t comma = m.value.find(',', f);
            m.fields.push_back(m.value.substr(f, comma == std::string::npos ? std::string::npos : comma - f));
            if (comma == std::string::npos)
                break;
            f = comma + 1;
        }
        lines.push_back(m);
    }
    return lines;
}

// The local date as yyyymmdd.
std::string Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    snprintf(text, sizeof text, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return text;
}

class Install : public SampleCdTest {
protected:
    void SetUp() override
    {
        SampleCdTest::SetUp();
        if (Stopped())
            return;
        RemoveTree(ProgramsFolder() + "\\" + menu);
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
        manifestText = ReadFile(KIT_SOURCE_MANIFEST);
        manifest = ReadManifest(manifestText);
        ASSERT_EQ(563u, manifest.size());
    }
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + menu);
        RemoveTree(ProgramsFolder() + "\\Brenlo Test");
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }

    std::string Dir() const { return dir.empty() ? target.File("Quorvex") : dir; }

    // Through the wizard to the end of the install; the final box's text.
    std::string InstallWith(const Choice& choice, const std::function<void(SetupRun&)>& duringCopy = nullptr)
    {
        SetupRun run(cd.Path());
        if (!WizardToSummary(run, Dir(), menu, choice))
            return "<wizard>";
        run.Next();
        if (duringCopy)
            duringCopy(run);
        return AnswerFinalBox(run, &lastCaption);
    }

    // What an install with a choice set leaves, as the golden files of the
    // set have it: the log byte for byte, the install directory's files and
    // the shortcuts.
    void ExpectAsGolden(const std::string& set)
    {
        // The golden log's install directory lies in a folder that was
        // there; the wizard records the folders it made above it after the
        // install directory's own line.
        std::string log = Golden(set + ".log");
        std::string lines;
        for (int level = 1; level <= foldersMadeAbove; ++level)
            lines += "DIR=" + std::string(FolderAboveEntry(level).CStr()) + "\r\n";
        size_t at = log.find("DIR=.\r\n");
        if (at != std::string::npos)
            log.insert(at + 7, lines);
        // The golden logs name the fixture's own Start Menu folder.
        const std::string goldenMenu = "MENU=Brenlo Test\\Quorvex\r\n";
        size_t menuAt = log.find(goldenMenu);
        ASSERT_NE(std::string::npos, menuAt);
        log.replace(menuAt, goldenMenu.size(), "MENU=" + menu + "\r\n");
        EXPECT_EQ(log, ReadFile(Dir() + "\\Uninstall.log"));
        EXPECT_EQ(GoldenLines(set + ".files"), ListFiles(Dir()));
        EXPECT_EQ(GoldenLines(set + ".links"), Shortcuts());
    }

    // The shortcuts in the Start Menu folder and on the desktop, sorted.
    std::vector<std::string> Shortcuts() const
    {
        std::vector<std::string> found;
        for (const std::string& f : ListFiles(ProgramsFolder() + "\\" + menu))
            found.push_back("menu\\" + f);
        for (const std::string& f : ListFiles(DesktopFolder())) {
            if (f.size() > 4 && _stricmp(f.c_str() + f.size() - 4, ".lnk") == 0)
                found.push_back("desktop\\" + f);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // What an install of every component leaves: every file byte for
    // byte, the log, the registry values, the file types, the uninstall
    // entry and the shortcuts, all read back.
    void ExpectEverythingInstalled()
    {
        // Every file byte for byte as the product's source has it.
        int files = 0;
        for (const auto& m : manifest) {
            if (m.keyword != "FILE")
                continue;
            ++files;
            std::string installed = ReadFile(Dir() + "\\" + m.fields[0]);
            ASSERT_EQ(ReadFile(SampleProduct() + "\\" + m.fields[0]), installed) << m.fields[0];
        }
        EXPECT_EQ(521, files);
        EXPECT_EQ(ReadFile(cd.File(PRODUCT_SETUP_EXE)), ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
        ExpectAsGolden("everything");

        const char* key = product::RegistryKey;
        EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, key, "PATH"));
        EXPECT_EQ(menu, RegistryValue(HKEY_LOCAL_MACHINE, key, "MENU"));
        EXPECT_EQ(Dir() + "\\Samples\\", RegistryValue(HKEY_LOCAL_MACHINE, key, "BPATH"));
        EXPECT_EQ(Dir() + "\\Database\\Database.kyb", RegistryValue(HKEY_LOCAL_MACHINE, key, "DBP0"));

        // The file types, with absolute opener and icon paths.
        for (const auto& m : manifest) {
            if (m.keyword != "EXT")
                continue;
            const std::string& ext = m.fields[0];
            std::string cls = ext + "_auto_file";
            EXPECT_EQ(cls, RegistryValue(HKEY_CLASSES_ROOT, "." + ext, ""));
            EXPECT_EQ(m.fields[1], RegistryValue(HKEY_CLASSES_ROOT, cls, ""));
            std::string opener = m.fields.size() > 2 ? m.fields[2] : "";
            std::string icon = m.fields.size() > 3 ? m.fields[3] : opener;
            std::string index = m.fields.size() > 4 ? m.fields[4] : "0";
            EXPECT_EQ(Dir() + "\\" + icon + "," + index, RegistryValue(HKEY_CLASSES_ROOT, cls + "\\DefaultIcon", ""));
            if (opener.empty()) {
                EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, cls + "\\shell")) << ext;
                continue;
            }
            EXPECT_EQ("open", RegistryValue(HKEY_CLASSES_ROOT, cls + "\\shell", ""));
            EXPECT_EQ("&Open", RegistryValue(HKEY_CLASSES_ROOT, cls + "\\shell\\open", ""));
            EXPECT_EQ("\"" + Dir() + "\\" + opener + "\" \"%1\"",
                      RegistryValue(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", ""));
        }
        // The uninstall entry, as Settings reads it: the command quoted, the
        // product's icon, version, maker and folder, today's date, and the
        // chosen components' size as the wizard counts it, in KiB.
        const char* entry = UninstallEntryKey;
        EXPECT_EQ("Quorvex", RegistryValue(HKEY_LOCAL_MACHINE, entry, "DisplayName"));
        EXPECT_EQ("\"" + Dir() + "\\" PRODUCT_UNINSTALL_EXE "\"",
                  RegistryValue(HKEY_LOCAL_MACHINE, entry, "UninstallString"));
        EXPECT_EQ(Dir() + "\\" PRODUCT_UNINSTALL_EXE ",0", RegistryValue(HKEY_LOCAL_MACHINE, entry, "DisplayIcon"));
        EXPECT_EQ(KIT_VERSION, RegistryValue(HKEY_LOCAL_MACHINE, entry, "DisplayVersion"));
        EXPECT_EQ("Brenlo", RegistryValue(HKEY_LOCAL_MACHINE, entry, "Publisher"));
        EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, entry, "InstallLocation"));
        std::string date = RegistryValue(HKEY_LOCAL_MACHINE, entry, "InstallDate");
        EXPECT_TRUE(date == dayAtStart || date == Today()) << date;
        InstallOptions sizes;
        ASSERT_TRUE(MeasureSizes(cd.Path(), sizes));
        int64_t total = 0;
        for (int64_t size : sizes.componentSizes)
            total += size;
        ASSERT_GT(total, 0);
        EXPECT_EQ((total + 1023) / 1024, RegistryNumber(HKEY_LOCAL_MACHINE, entry, "EstimatedSize"));
        EXPECT_EQ(1, RegistryNumber(HKEY_LOCAL_MACHINE, entry, "NoModify"));
        EXPECT_EQ(1, RegistryNumber(HKEY_LOCAL_MACHINE, entry, "NoRepair"));

        // Six shortcuts in the Start Menu folder, one on the desktop.
        int shortcuts = 0;
        for (const auto& m : manifest) {
            if (m.keyword != "LINK")
                continue;
            ++shortcuts;
            std::string folder = m.fields[2] == "1" ? DesktopFolder() : ProgramsFolder() + "\\" + menu;
            ShortcutFile s = ReadShortcutFile(folder + "\\" + m.fields[0] + ".lnk");
            ASSERT_TRUE(s.loaded) << m.fields[0];
            EXPECT_EQ(Dir() + "\\" + m.fields[3], s.target) << m.fields[0];
            EXPECT_EQ(m.fields[4], s.arguments) << m.fields[0];
            std::string icon = m.fields[5].empty() ? m.fields[3] : m.fields[5];
            EXPECT_EQ(Dir() + "\\" + icon, s.iconFile) << m.fields[0];
            EXPECT_EQ(atoi(m.fields[6].c_str()), s.iconIndex) << m.fields[0];
            EXPECT_EQ(Dir(), s.workingDirectory) << m.fields[0];
        }
        EXPECT_EQ(7, shortcuts);
        EXPECT_EQ(6u, ListFiles(ProgramsFolder() + "\\" + menu).size());
    }

    void ExpectNothingLeft()
    {
        EXPECT_FALSE(Exists(Dir())) << "files left: " << ListFiles(Dir()).size();
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey));
        EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + menu));
    }

    // The install's date is the day it ran: this one, or the next when the
    // test runs over midnight.
    std::string dayAtStart = Today();
    std::string dir;  // the scratch target's Quorvex when empty
    std::string menu = "Brenlo Test\\Quorvex";
    // How many folders above the install directory the wizard makes.
    int foldersMadeAbove = 0;
    std::string manifestText;
    std::vector<ManifestLine> manifest;
    std::string lastCaption;
    ScratchDir target{"target"};
};

// A message sent to another program's window without waiting for it: the
// answer comes back when this thread next looks at its queue.
struct LateReply {
    bool answered = false;
    LRESULT result = 0;
};

void CALLBACK TakeReply(HWND, UINT, ULONG_PTR data, LRESULT result)
{
    auto* reply = reinterpret_cast<LateReply*>(data);
    reply->answered = true;
    reply->result = result;
}

bool SendLater(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LateReply& reply)
{
    return SendMessageCallbackA(window, message, wParam, lParam, TakeReply, reinterpret_cast<ULONG_PTR>(&reply)) != 0;
}

// The visible top-level window of process pid titled title, found without
// a message to the process, which may be waiting in a read and answer none:
// the system keeps the titles of other processes' windows.
HWND FindWindowOfStoppedProcess(const std::string& title, DWORD pid)
{
    struct Search {
        const std::string* title;
        DWORD pid;
        HWND found;
    } search = {&title, pid, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char text[MAX_PATH] = "";
            GetWindowTextA(window, text, sizeof text);
            if (owner != s->pid || !IsWindowVisible(window) || *s->title != text)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void TakeReplies()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

}  // namespace

TEST_F(Install, EverythingLandsWhereItShould)
{
    ASSERT_EQ(InstallSucceeded, InstallWith(Everything));
    EXPECT_EQ("Setup end", lastCaption);
    ExpectEverythingInstalled();
}

TEST_F(Install, EveryOptionalComponentOff)
{
    ASSERT_EQ(InstallSucceeded, InstallWith(NothingOptional));
    ExpectAsGolden("nothing-optional");
    std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
    auto count = [&](const char* prefix) {
        int n = 0;
        for (size_t at = log.find(std::string("\r\n") + prefix); at != std::string::npos;
             at = log.find(std::string("\r\n") + prefix, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(19 + 4, count("FILE="));  // engine, editor, 19 below Test, the web page, MIDI
    EXPECT_EQ(27, count("KEY="));
    EXPECT_EQ(8, count("EXT="));
    EXPECT_EQ(5, count("LINK="));
    const char* key = product::RegistryKey;
    EXPECT_EQ(Dir() + "\\Test\\", RegistryValue(HKEY_LOCAL_MACHINE, key, "BPATH"));
    EXPECT_EQ("", RegistryValue(HKEY_LOCAL_MACHINE, key, "DBP0"));
    EXPECT_FALSE(Exists(Dir() + "\\Samples"));
    EXPECT_FALSE(Exists(Dir() + "\\Database"));
    EXPECT_FALSE(Exists(Dir() + "\\QUORVEX.MPG"));
    EXPECT_TRUE(IsDirectory(Dir() + "\\MIDI mappings"));
}

TEST_F(Install, SecondInstallReplacesTheLog)
{
    ASSERT_EQ(InstallSucceeded, InstallWith(Everything));
    ASSERT_EQ(InstallSucceeded, InstallWith(NothingOptional));
    // The folders the first install made stay on record: the second finds
    // them there and makes none. So do its files, values, types and
    // shortcuts, those the second does not make again included (the media
    // files, the video shortcuts), and all of them from the start of the
    // second run, which may be cut off before it makes them again. The
    // header, then the first install's DIR lines and its other records,
    // then what the second install did.
    std::string header = "; Brenlo Setup LOG file\r\n; Please do not edit or delete this file...\r\n\r\n";
    std::string first = LogLines(Golden("everything.log"), false);
    std::string second = LogLines(Golden("nothing-optional.log"), false);
    ASSERT_EQ(header, first.substr(0, header.size()));
    ASSERT_EQ(header, second.substr(0, header.size()));
    // Every file the second run replaced was kept aside until it had
    // succeeded, each kept name logged before the file was moved.
    std::string secondRun;
    for (size_t at = header.size(); at < second.size();) {
        size_t end = second.find("\r\n", at) + 2;
        std::string line = second.substr(at, end - at);
        secondRun += line;
        if (line.compare(0, 5, "FILE=") == 0 && line != std::string(product::MidiMappingsLogLine) + "\r\n")
            secondRun += line.substr(0, line.size() - 2) + PRODUCT_KEPT_SUFFIX "\r\n";
        at = end;
    }
    EXPECT_EQ(header + LogLines(Golden("everything.log"), true) + first.substr(header.size()) + secondRun,
              ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG));
    for (const std::string& f : ListFiles(Dir()))
        EXPECT_EQ(std::string::npos, f.find(PRODUCT_KEPT_SUFFIX)) << f;
}

// What a user starts right after the final box's OK: the uninstaller of
// the new installation, as the list of installed software starts it, or
// Setup from the CD again, as INSTALL does. The Setup that ends may still
// hold its lock for a moment; the new one waits for it and shows its first
// window instead of handing over to a window that is going away.
TEST_F(Install, StartedRightAfterTheFinalOkTheNextOneShowsItsFirstWindow)
{
    for (bool uninstaller : {true, false}) {
        const char* what = uninstaller ? "the uninstaller" : "Setup again";
        SetupRun first(cd.Path());
        ASSERT_TRUE(WizardToSummary(first, Dir(), menu, NothingOptional)) << what;
        first.Next();
        robot::MessageBoxView box;
        ASSERT_TRUE(first.Box(box, 120000)) << what;
        ASSERT_EQ(InstallSucceeded, box.text) << what;
        robot::Answer(box, IDOK);
        // The OK taken, and the first one held: started without waiting for
        // its end.
        ASSERT_TRUE(robot::WaitGone(box.window)) << what;
        SetupRun second = uninstaller ? SetupRun(Dir(), PRODUCT_UNINSTALL_EXE) : SetupRun(cd.Path());
        ASSERT_TRUE(second.Started()) << what;
        if (uninstaller) {
            ASSERT_TRUE(second.Box(box)) << "the uninstaller showed nothing";
            EXPECT_EQ("Uninstall confirm", box.caption);
            EXPECT_EQ(ConfirmUninstall, box.text);
            robot::Answer(box, IDNO);
        } else {
            ASSERT_EQ(PageKind::Splash, KindOf(second.Page())) << "Setup showed no splash page";
            second.Cancel();
            EXPECT_EQ("Do you really want to exit Quorvex setup ?", second.AnswerBox(IDYES));
        }
        DWORD code = 99;
        ASSERT_TRUE(first.WaitExit(code)) << what;
        EXPECT_EQ(0u, code) << what;
        ASSERT_TRUE(second.WaitExit(code)) << what;
        EXPECT_EQ(0u, code) << what;
        // The uninstaller was answered No: the installation is all there.
        EXPECT_EQ(Dir(), RegistryValue(HKEY_LOCAL_MACHINE, product::RegistryKey, "PATH")) << what;
        EXPECT_TRUE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_LOG)) << what;

        ClearProductRegistry();
        RemoveTree(Dir());
        RemoveTree(ProgramsFolder() + "\\" + menu);
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }
}

TEST_F(Install, MissingPlainSourceRetryThenCancel)
{
    const std::string lost = "Test\\Images\\DAMIER.BMP";
    std::string bytes = ReadFile(cd.File(lost));
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(DeleteFileA(cd.File(lost).c_str()));

    // Retry after the file is back: the install goes on and succeeds.
    ASSERT_EQ(InstallSucceeded, InstallWith(NothingOptional, [&](SetupRun& run) {
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box));
        EXPECT_EQ("Error", box.caption);
        EXPECT_EQ("Cannot open " + cd.Path() + "\\.\\" + lost + "...", box.text);
        EXPECT_EQ((std::vector<std::string>{"&Retry", "Cancel"}), box.buttons);
        WriteFile(cd.File(lost), bytes);
        robot::Answer(box, IDRETRY);
        robot::WaitGone(box.window);
    }));
    EXPECT_EQ(bytes, ReadFile(Dir() + "\\" + lost));

    // Cancel undoes everything.
    ClearProductRegistry();
    RemoveTree(Dir());
    RemoveTree(ProgramsFolder() + "\\" + menu);
    ASSERT_TRUE(DeleteFileA(cd.File(lost).c_str()));
    ASSERT_EQ(InstallAborted, InstallWith(NothingOptional, [&](SetupRun& run) {
        EXPECT_EQ(0u, run.AnswerBox(IDCANCEL).find("Cannot open "));
    }));
    EXPECT_EQ("Setup error", lastCaption);
    ExpectNothingLeft();
}

TEST_F(Install, AbortRemovesOnlyTheDirectoriesItMade)
{
    // A plain file missing from the CD, and Cancel at its box: the install
    // is undone. Above is there, empty, before the install; the wizard makes
    // New and Quorvex below it, and only those go again. A chosen install
    // directory that was there before stays too.
    const std::string lost = "Test\\Images\\DAMIER.BMP";
    ASSERT_TRUE(DeleteFileA(cd.File(lost).c_str()));
    ASSERT_TRUE(CreateDirectoryA(target.File("Above").c_str(), nullptr));
    for (const char* chosen : {"Above\\New\\Quorvex", "Above"}) {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToSummary(run, target.File(chosen), menu, NothingOptional)) << chosen;
        run.Next();
        EXPECT_EQ(0u, run.AnswerBox(IDCANCEL).find("Cannot open ")) << chosen;
        EXPECT_EQ(InstallAborted, AnswerFinalBox(run, &lastCaption)) << chosen;
        EXPECT_FALSE(Exists(target.File("Above\\New"))) << chosen;
        EXPECT_TRUE(IsDirectory(target.File("Above"))) << chosen;
        EXPECT_TRUE(ListFiles(target.File("Above")).empty()) << chosen;
        EXPECT_FALSE(Exists(target.File("Above\\Test"))) << chosen;
    }
}

TEST_F(Install, CancelDuringALargePackedFile)
{
    std::string missing = FaultCd::Missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // A member of a few MB added to the disc's archive and to the embedded
    // manifest; its copy is held at the reads of its stored data past their
    // first quarter while the copy window is looked at and Cancel clicked.
    // How far the bar stands then depends on how many blocks Setup showed
    // before the hold and on which step it looks at its queue: what is known
    // is that it counts the member's blocks, that the member's copy began and
    // that it had not ended.
    FaultCd disc;
    ASSERT_TRUE(disc.Fill());
    std::string big = AddLargePackedMember(disc.Source(), 4 * 1024 * 1024);
    ASSERT_FALSE(big.empty());
    uint32_t offset = 0;
    uint32_t size = 0;
    ASSERT_TRUE(MemberData(ReadFile(disc.SourceFile(PRODUCT_PACK_NAME)), "BIG.DAT", offset, size));

    SetupRun run(disc.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
    ASSERT_TRUE(disc.Hold(PRODUCT_PACK_NAME, offset + size / 4, size - size / 4));
    unsigned long holdsBefore = disc.ReadStatus().holds;
    run.Next();
    ASSERT_TRUE(disc.WaitHeld(holdsBefore, 60000));
    HWND copying = FindWindowOfStoppedProcess("Copy to " + Dir(), run.Pid());
    ASSERT_NE(nullptr, copying);
    // Setup brings its window up to date and looks at its queue between
    // blocks, at most every 40 ms. Lets it go on one read of the held bytes
    // at a time, each after the robot's 20 ms pause, until done: whatever
    // the machine's speed, what follows happens in the member.
    auto stepUntil = [&](const std::function<bool()>& done) {
        bool stuck = false;
        bool finished = robot::WaitFor([&] {
            if (done())
                return true;
            unsigned long holds = disc.ReadStatus().holds;
            stuck = !disc.Step() ||
                    !robot::WaitFor([&] { return done() || disc.ReadStatus().holds > holds; }, 60000);
            return stuck;
        });
        return finished && !stuck;
    };
    // Setup waits in its read and answers no message, but the system keeps
    // the texts of its windows.
    char text[64] = "";
    ASSERT_TRUE(stepUntil([&] {
        GetWindowTextA(robot::Control(copying, IDC_COPY_TEXT), text, sizeof text);
        return strcmp(text, "Copying BIG.DAT...") == 0;
    })) << "the copy window shows " << text;
    EXPECT_TRUE(robot::SaveScreenshot(robot::ScreenshotPath("install-copy-progress.bmp")));

    // The bar is asked and Cancel clicked now; Setup answers both, in that
    // order, at its next look at its queue.
    HWND bar = robot::Control(copying, IDC_COPY_PROGRESS_BAR);
    LateReply range;
    LateReply position;
    ASSERT_TRUE(SendLater(bar, PBM_GETRANGE, FALSE, 0, range));
    ASSERT_TRUE(SendLater(bar, PBM_GETPOS, 0, 0, position));
    robot::Click(robot::Control(copying, IDC_CANCEL));
    ASSERT_TRUE(stepUntil([&] {
        TakeReplies();
        return position.answered;
    })) << "Setup does not look at its queue";
    ASSERT_TRUE(disc.Release());
    EXPECT_EQ(InstallAborted, AnswerFinalBox(run, &lastCaption));
    // The bar moves block by block over the member's decoded length, and
    // stood inside the member when the Cancel took effect.
    EXPECT_TRUE(range.answered);
    int blocks = static_cast<int>(big.size() / 65536 + 1);
    EXPECT_EQ(blocks, range.result);
    EXPECT_GT(position.result, 0);
    EXPECT_LT(position.result, blocks);
    ExpectNothingLeft();
    EXPECT_TRUE(disc.Clear());
}

TEST_F(Install, DirectoryThatCannotBeCreated)
{
    // A file where the fifth directory should go.
    std::vector<std::string> dirs;
    for (const auto& m : manifest) {
        if (m.keyword != "FILE")
            continue;
        size_t slash = m.fields[0].rfind('\\');
        if (slash == std::string::npos)
            continue;
        std::string d = m.fields[0].substr(0, slash);
        if (std::find(dirs.begin(), dirs.end(), d) == dirs.end())
            dirs.push_back(d);
    }
    ASSERT_GE(dirs.size(), 5u);
    std::string blocked = dirs[4];
    ASSERT_TRUE(CreateDirectoryA(Dir().c_str(), nullptr));
    size_t slash = blocked.rfind('\\');
    if (slash != std::string::npos)
        CreateDirectoryA((Dir() + "\\" + blocked.substr(0, slash)).c_str(), nullptr);
    ASSERT_TRUE(WriteFile(Dir() + "\\" + blocked, "in the way"));

    ASSERT_EQ(InstallAborted, InstallWith(Everything, [&](SetupRun& run) {
        EXPECT_EQ(Dir() + "\\" + blocked + " not created...", run.AnswerBox(IDRETRY));
        EXPECT_EQ(Dir() + "\\" + blocked + " not created...", run.AnswerBox(IDCANCEL));
    }));
    // The directories made before are gone again; the blocking file stays.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(Exists(Dir() + "\\" + dirs[i])) << dirs[i];
    EXPECT_EQ("in the way", ReadFile(Dir() + "\\" + blocked));
    EXPECT_FALSE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_LOG));
}

TEST_F(Install, DestinationThatCannotBeCreated)
{
    // A directory where a file should be written.
    ASSERT_TRUE(CreateDirectoryA(Dir().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((Dir() + "\\QUORVEX.HTM").c_str(), nullptr));
    ASSERT_EQ(InstallAborted, InstallWith(NothingOptional, [&](SetupRun& run) {
        EXPECT_EQ("Cannot create " + Dir() + "\\QUORVEX.HTM...", run.AnswerBox(IDCANCEL));
    }));
    EXPECT_FALSE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
    EXPECT_FALSE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_LOG));
    EXPECT_FALSE(Exists(Dir() + "\\QUORVEX.EXE"));
    EXPECT_FALSE(Exists(Dir() + "\\Test"));
}

TEST_F(Install, ADestinationThatIsTheCdsOwnFileIsCannotCreateAndTheCdStays)
{
    // The user's folder holds a link (made on the host) to the CD's Test
    // folder: the destinations below it are the sources themselves.
    ASSERT_TRUE(CreateDirectoryA(Dir().c_str(), nullptr));
    std::string cdTest = UnixPath(cd.File("Test"));
    if (cdTest.empty())
        GTEST_SKIP() << "host links need Wine";
    struct HostTreeRemoval {
        std::string path;
        ~HostTreeRemoval() { RemoveHostTree(path); }
    } cleanup{Dir()};
    ASSERT_TRUE(MakeHostLink(Dir() + "\\Test", cdTest));
    std::map<std::string, std::string> before;
    for (const std::string& file : ListFiles(cd.File("Test")))
        before[file] = ReadFile(cd.File("Test\\" + file));
    ASSERT_FALSE(before.empty());

    const std::string refused = "Cannot create " + Dir() + "\\Test\\Images\\DAMIER.BMP...";
    ASSERT_EQ(InstallAborted, InstallWith(NothingOptional, [&](SetupRun& run) {
        EXPECT_EQ(refused, run.AnswerBox(IDRETRY));
        EXPECT_EQ(refused, run.AnswerBox(IDCANCEL));
    }));
    std::map<std::string, std::string> after;
    for (const std::string& file : ListFiles(cd.File("Test")))
        after[file] = ReadFile(cd.File("Test\\" + file));
    EXPECT_TRUE(before == after) << "a file of the CD changed";
    // The copies before it are undone; the link stays.
    for (const char* gone : {PRODUCT_UNINSTALL_EXE, PRODUCT_UNINSTALL_LOG, "QUORVEX.EXE", "Editor.exe"})
        EXPECT_FALSE(Exists(Dir() + "\\" + gone)) << gone;
    EXPECT_TRUE(IsDirectory(Dir() + "\\Test\\Images"));
}

TEST_F(Install, PackedFlagTwoFailsWithoutAMessage)
{
    std::string patched = manifestText;
    size_t at = patched.find("FILE=Editor.exe,1");
    ASSERT_NE(std::string::npos, at);
    patched.replace(at, strlen("FILE=Editor.exe,1"), "FILE=Editor.exe,2");
    ASSERT_TRUE(ReplaceManifest(cd.File(PRODUCT_SETUP_EXE), patched));
    ASSERT_EQ(InstallAborted, InstallWith(NothingOptional));
    ExpectNothingLeft();
}

TEST_F(Install, DriveTooSmallIsAskedAboutThenFillsUp)
{
    const char* small = getenv("KIT_SMALL_DRIVE");
    if (small == nullptr || small[0] == 0)
        GTEST_SKIP() << "KIT_SMALL_DRIVE names no small drive";
    std::string smallDir = std::string(small) + "\\Quorvex";
    RemoveTree(smallDir);
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    run.Type(IDC_FOLDER_TEXT, smallDir);
    run.Next();
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    ASSERT_TRUE(IsDirectory(smallDir));
    run.Type(IDC_FOLDER_TEXT, menu);
    run.Next();
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    run.Next();
    run.AnswerBox(IDOK);  // the database without the media files

    // The selection does not fit: No stays, Yes goes on regardless.
    const char question[] =
        "The selected drive seems to be too full for installation.\nDo you want to use these options anyway ?";
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ("Not enough space !", box.caption);
    EXPECT_EQ(question, box.text);
    robot::Answer(box, IDNO);
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    run.Next();
    run.AnswerBox(IDOK);
    EXPECT_EQ(question, run.AnswerBox(IDYES));
    ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));

    // The drive fills up during the copy: Retry/Cancel, then nothing left.
    run.Next();
    ASSERT_TRUE(run.Box(box, 60000));
    EXPECT_EQ("Error", box.caption);
    EXPECT_EQ(0u, box.text.find("Error writing " + smallDir + "\\")) << box.text;
    EXPECT_EQ((std::vector<std::string>{"&Retry", "Cancel"}), box.buttons);
    robot::Answer(box, IDCANCEL);
    robot::WaitGone(box.window);
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ(InstallAborted, box.text);
    robot::Answer(box, IDOK);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitExit(code));
    EXPECT_FALSE(Exists(smallDir));
    EXPECT_TRUE(ListFiles(std::string(small) + "\\").empty());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey));
}

// Names outside the system's ANSI code page (Cyrillic on a Western system):
// Setup takes UTF-8 as its code page from its manifest, so its ANSI calls
// reach them, and the log it writes in that code page is what its
// uninstaller reads back.
TEST_F(Install, NamesOutsideTheCodePageInstallAndUninstall)
{
    const std::string parent = "C:\\Программы";
    dir = parent + "\\Quorvex";
    menu = "Квартал";
    RemoveTree(parent);
    foldersMadeAbove = 1;
    ASSERT_EQ(65001u, GetACP()) << "this test program runs in UTF-8 too";

    ASSERT_EQ(InstallSucceeded, InstallWith(Everything));
    ExpectEverythingInstalled();
    // The names are the real ones on the disk, not replacement characters.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"C:\\\x041f\x0440\x043e\x0433\x0440\x0430\x043c\x043c\x044b\\Quorvex", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    FindClose(search);
    // The Start Menu's shortcut opens the program from the shell, which
    // reads the link in the system's code page, not in Setup's.
    const std::string link = ProgramsFolder() + "\\" + menu + "\\Quorvex Editor.lnk";
    robot::Process shell = robot::OpenThroughShell(link);
    HWND editor = nullptr;
    EXPECT_TRUE(robot::WaitFor([&] {
        return (editor = robot::FindTopWindowOfProgram("QuorvexStandIn", Dir() + "\\Editor.exe")) != nullptr;
    })) << "nothing opened " << link;
    DWORD shellExit = 1;
    EXPECT_TRUE(shell.WaitExit(robot::DefaultTimeoutMs, shellExit));
    EXPECT_EQ(0u, shellExit) << "start could not open " << link;
    if (editor != nullptr) {
        EXPECT_TRUE(robot::CloseAndWaitEnd(editor));
    }

    SetupRun uninstall(Dir(), PRODUCT_UNINSTALL_EXE);
    robot::MessageBoxView box;
    ASSERT_TRUE(uninstall.Box(box));
    EXPECT_EQ("Uninstall confirm", box.caption);
    robot::Answer(box, IDYES);
    ASSERT_NE(nullptr, uninstall.Page("Uninstall"));
    HWND quit = uninstall.Button(QuitButtonId);
    ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(quit); }, 60000));
    robot::Click(quit);
    DWORD code = 99;
    ASSERT_TRUE(uninstall.WaitExit(code));
    EXPECT_EQ(0u, code);

    // The self-removal batch takes the program and the directory last.
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(Dir()); }, 30000)) << "files left: " << ListFiles(Dir()).size();
    ExpectNothingLeft();
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex"));
    for (const auto& m : manifest) {
        if (m.keyword == "EXT") {
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "." + m.fields[0])) << m.fields[0];
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, m.fields[0] + "_auto_file")) << m.fields[0];
        }
    }
    EXPECT_FALSE(Exists(DesktopFolder() + "\\Quorvex.lnk"));
    // The wizard made the folder above for it: it goes too.
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(parent); }, 30000));
    RemoveTree(parent);
}
