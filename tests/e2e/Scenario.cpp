/*
 * Prepares the disk and the registry for tests that drive Setup and the uninstaller through their
 * real windows, and reads back what those programs leave. A fixture clears the product's keys and
 * copies the sample CD into a scratch folder. SetupRun then starts a program there and follows its
 * pages by remembering the last frame seen. The program starts made here go through
 * WaitForOtherPrograms, as does the start of each test, so that runs do not overlap. Helpers tend
 * to report trouble as a test failure and return an empty or null result, which callers have to
 * expect.
 */
#include "tests/e2e/Scenario.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace scenario {

// Unset and empty variables both give an empty string. A path starting with a slash gets the drive
// first and its separators turned afterwards: /home/kit/cd becomes Z:/home/kit/cd, then
// Z:\home\kit\cd. A Windows path keeps its drive and has just its slashes turned.
std::string WindowsPathFromEnvironment(const char* name)
{
    const char* value = getenv(name);
    if (value == nullptr || value[0] == 0)
        return "";
    std::string path = value;
    // A host path: Wine shows the host's root as drive Z:.
    if (path[0] == '/')
        path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string SampleCd()
{
    return WindowsPathFromEnvironment("KIT_SAMPLE_CD");
}

std::string MissingSample(bool product)
{
    struct Needed {
        const char* variable;
        const char* what;
        bool wanted;
    };
    // The CD folder is checked first, so when both are missing the reason names the CD. With
    // product false the second entry is passed over and its variable is not read.
    for (const Needed& n : {Needed{"KIT_SAMPLE_CD", "sample CD folder", true},
                            Needed{"KIT_SAMPLE_PRODUCT", "sample product", product}}) {
        if (!n.wanted)
            continue;
        std::string path = WindowsPathFromEnvironment(n.variable);
        if (path.empty())
            return std::string(n.variable) + " names no " + n.what;
        if (!IsDirectory(path))
            return "no " + std::string(n.what) + " at " + path + " (make sample-cd lays it out)";
    }
    return "";
}

std::string Golden(const std::string& name)
{
    std::string path = std::string(KIT_GOLDEN_DIR) + "\\" + name;
    std::string bytes = ReadFile(path);
    // ReadFile gives the same empty string for a file it cannot open and for one without content,
    // so a golden file must hold at least one byte. The failure is not fatal: the caller goes on
    // with an empty expectation.
    if (bytes.empty())
        ADD_FAILURE() << "no golden file " << path;
    return bytes;
}

// Accepts LF and CR LF endings, and a last line without one. Blank lines inside the text stay as
// entries, while a final line end adds none: "a\r\n\r\nb" gives "a", "" and "b", and "a\n" gives
// just "a".
std::vector<std::string> GoldenLines(const std::string& name)
{
    std::vector<std::string> lines;
    std::string text = Golden(name);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

ScratchDir::ScratchDir(const std::string& name) : path("C:\\kit-e2e\\" + name)
{
    // A run that was cut short never reached its destructor, so the folder may still hold its
    // files. They go first, or the scenario would start on them.
    RemoveTree(path);
    std::error_code ignored;
    fs::create_directories(fs::u8path(path), ignored);
}

ScratchDir::~ScratchDir()
{
    RemoveTree(path);
    // Removing a directory this way fails while something is in it, so the shared parent stays as
    // long as another scratch folder exists and goes with the last one.
    RemoveDirectoryA("C:\\kit-e2e");
}

// Copies depth first and stops at the first failure, leaving what was copied so far in place. The
// target may exist already, as a ScratchDir does, so the result of creating it is not looked at;
// files of the same name are overwritten.
bool CopyTree(const std::string& from, const std::string& to)
{
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot list " << from << ": error " << GetLastError();
        return false;
    }
    bool ok = true;
    do {
        std::string name = found.cFileName;
        // Following these two entries would recurse into the folder itself and its parent. The
        // continue jumps to the loop's condition, so the search still moves on to the next entry.
        if (name == "." || name == "..")
            continue;
        std::string source = from + "\\" + name;
        std::string target = to + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyTree(source, target);
        } else if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << source << " to " << target << ": error " << GetLastError();
            ok = false;
        }
    } while (ok && FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

bool CopySampleCd(const std::string& to)
{
    if (!CopyTree(SampleCd(), to)) {
        ADD_FAILURE() << "cannot copy " << SampleCd() << " to " << to;
        return false;
    }
    // Comes after the tree copy, and overwrites, so that a Setup.exe from the sample gives way to
    // the built one.
    if (!CopyFileA(KIT_BUILT_SETUP, (to + "\\Setup.exe").c_str(), FALSE)) {
        ADD_FAILURE() << "cannot copy " << KIT_BUILT_SETUP << ": error " << GetLastError();
        return false;
    }
    return true;
}

// The scenarios run with UTF-8 as their code page (Scenario.manifest), and
// the C runtime under the file system library reads a narrow path in its own
// "C" locale instead: the paths go to it and come back as UTF-8.
bool RemoveTree(const std::string& path)
{
    // A path that does not exist is no error here, so removing what is already gone returns true.
    std::error_code ec;
    fs::remove_all(fs::u8path(path), ec);
    if (!ec)
        return true;
    // A read-only file (a scenario's, or one an installation left so)
    // refuses its deletion: the attribute goes, and the rest with it, so
    // that no scenario starts on what an earlier one left.
    std::error_code walk;
    for (fs::recursive_directory_iterator it(fs::u8path(path), walk), end; !walk && it != end; it.increment(walk)) {
        DWORD attributes = GetFileAttributesW(it->path().c_str());
        // Clears the one bit and keeps the other attributes. The wide calls take the path as the
        // iterator holds it, without a trip through a code page.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(it->path().c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    ec.clear();
    fs::remove_all(fs::u8path(path), ec);
    return !ec;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string BatchPath()
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\_DELETOR.BAT";
}

bool IsDirectory(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // The failure value has all bits set, the directory bit among them, so without the first test
    // a missing path would pass for a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Each line goes to exactly one of the two selections, in its original order. From
// "DIR=C:\A\r\nX=1\r\n", dirLines true gives "DIR=C:\A\r\n" and false gives "X=1\r\n". A last line
// without CR LF is taken up to the end of the log.
std::string LogLines(const std::string& log, bool dirLines)
{
    std::string lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        end = end == std::string::npos ? log.size() : end + 2;
        if ((log.compare(at, 4, "DIR=") == 0) == dirLines)
            lines += log.substr(at, end - at);
        at = end;
    }
    return lines;
}

std::vector<std::string> ListFiles(const std::string& root)
{
    std::vector<std::string> files;
    std::error_code ec;
    fs::path top = fs::u8path(root);
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), top).u8string());
    }
    // The directory iterator promises no order; sorting makes the list comparable with a fixed
    // expectation. Folders are not listed, so an empty one leaves no trace here.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// Results are ignored because a key that is not there is already in the wanted state.
void DeleteKeyTree(HKEY root, const std::string& key)
{
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

}  // namespace

void ClearProductRegistry()
{
    DeleteKeyTree(HKEY_LOCAL_MACHINE, product::CompanyRegistryKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, UninstallEntryKey);
    // Two keys go for each extension: for EDI they are .EDI and EDI_auto_file.
    for (const char* ext : {"EDI", "KYB", "ALZ", "BLZ", "M3D", "PAL", "SET", "QMM"}) {
        DeleteKeyTree(HKEY_CLASSES_ROOT, std::string(".") + ext);
        DeleteKeyTree(HKEY_CLASSES_ROOT, std::string(ext) + "_auto_file");
    }
}

// The result is wider than a DWORD so that -1 cannot be mistaken for data: a stored 0xFFFFFFFF
// comes back as 4294967295. A value of another type counts as absent.
long long RegistryNumber(HKEY root, const std::string& key, const std::string& name)
{
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return -1;
    return data;
}

std::string RegistryValue(HKEY root, const std::string& key, const std::string& name)
{
    char data[4096];
    DWORD size = sizeof data;
    DWORD type = 0;
    // An empty name reads the key's default value. RegGetValueA ends the string with a NUL even if
    // it was stored without one, so data can be returned as a C string. Text that does not fit the
    // buffer also reads as "<missing>".
    if (RegGetValueA(root, key.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_REG_SZ, &type, data, &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    return data;
}

bool RegistryKeyExists(HKEY root, const std::string& key)
{
    HKEY k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

std::string PendingRemovals()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return "";
    std::string data(65536, '\0');
    DWORD size = static_cast<DWORD>(data.size());
    LONG r = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    data.resize(r == ERROR_SUCCESS ? size : 0);
    for (char& c : data)
        c = c == '\0' ? '|' : c;
    return data;
}

void SetRegistryValue(HKEY root, const std::string& key, const std::string& name, const std::string& value)
{
    HKEY k;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ counts its terminator: "ab" is stored as 3 bytes.
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}

const char* PageName(PageKind kind)
{
    switch (kind) {
    case PageKind::Splash:
        return "splash";
    case PageKind::Licence:
        return "licence";
    case PageKind::InstallDir:
        return "install directory";
    case PageKind::MenuFolder:
        return "menu folder";
    case PageKind::Components:
        return "components";
    case PageKind::Summary:
        return "summary";
    case PageKind::Uninstall:
        return "uninstall";
    default:
        return "unknown";
    }
}

namespace {

// What MatchPage looks for and what it found, handed through EnumWindows as its LPARAM. It lives
// on WaitPage's stack, which is enough because the enumeration ends before EnumWindows returns.
struct PageSearch {
    DWORD pid;
    HWND previous;
    const char* title;
    HWND found;
};

BOOL CALLBACK MatchPage(HWND window, LPARAM data)
{
    PageSearch* s = reinterpret_cast<PageSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE carries the enumeration on to the next window. Leaving out previous keeps the page just
    // left, which may still be on the screen, from being taken for the new one.
    if (owner != s->pid || window == s->previous || !IsWindowVisible(window))
        return TRUE;
    // The title alone is not enough, since a message box can carry the same one; the Next button
    // marks a wizard frame.
    if (robot::Text(window) != s->title || GetDlgItem(window, IDC_NEXT) == nullptr)
        return TRUE;
    s->found = window;
    return FALSE;
}

bool HasText(HWND frame, const char* text)
{
    struct Search {
        const char* text;
        bool found;
    } search = {text, false};
    EnumChildWindows(
        frame,
        [](HWND child, LPARAM data) -> BOOL {
            Search* s = reinterpret_cast<Search*>(data);
            if (robot::Text(child) == s->text) {
                s->found = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

HWND WaitPage(DWORD pid, HWND previous, const char* title, DWORD timeoutMs)
{
    PageSearch search = {pid, previous, title, nullptr};
    robot::WaitFor(
        [&] {
            EnumWindows(MatchPage, reinterpret_cast<LPARAM>(&search));
            // A page's body is created during its initialisation: wait for it.
            return search.found != nullptr && KindOf(search.found) != PageKind::Unknown;
        },
        timeoutMs);
    // The wait's own result is not used; the condition is tested once more, so a frame whose body
    // never appeared gives null rather than a half-built page.
    return search.found != nullptr && KindOf(search.found) != PageKind::Unknown ? search.found : nullptr;
}

// Tells a page by a control that it has, trying the ids one after another. A frame without a
// recognised body is Unknown, which WaitPage takes as not ready yet.
PageKind KindOf(HWND frame)
{
    if (robot::Control(frame, IDC_LICENCE_TEXT) != nullptr)
        return PageKind::Licence;
    if (robot::Control(frame, IDC_ENGINE) != nullptr)
        return PageKind::Components;
    if (robot::Control(frame, IDC_SUMMARY_DIR) != nullptr)
        return PageKind::Summary;
    if (robot::Control(frame, IDC_STEP_FILES) != nullptr)
        return PageKind::Uninstall;
    // The install directory and menu folder pages share this edit control, so a label's text
    // decides between them.
    if (robot::Control(frame, IDC_FOLDER_TEXT) != nullptr)
        return HasText(frame, "Install directory") ? PageKind::InstallDir : PageKind::MenuFolder;
    // The splash body holds one picture and nothing with an id.
    HWND body = nullptr;
    EnumChildWindows(
        frame,
        [](HWND child, LPARAM data) -> BOOL {
            // "#32770" is the window class of dialogs. Any child dialog passes this test, so it
            // has to come after the tests for ids.
            if (robot::ClassName(child) == "#32770") {
                *reinterpret_cast<HWND*>(data) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&body));
    return body != nullptr ? PageKind::Splash : PageKind::Unknown;
}

void WaitForOtherPrograms()
{
    // The self-removal batch deletes itself last. While its file is there,
    // the command interpreter that runs it may still be starting, before it
    // shows among the processes, and would then delete the uninstaller of
    // the next install into the same folder.
    const std::string batch = BatchPath();
    std::vector<robot::RunningProgram> left;
    bool batchLeft = false;
    // Starts afresh at each poll, so once the wait has timed out, left and batchLeft describe the
    // last look and the failures below name what was there then.
    auto noneLeft = [&] {
        left.clear();
        for (const robot::RunningProgram& p : robot::OtherPrograms()) {
            if (!robot::Process::HeldBySomeProcess(p.pid))
                left.push_back(p);
        }
        batchLeft = Exists(batch);
        return left.empty() && !batchLeft;
    };
    if (robot::WaitFor(noneLeft))
        return;
    for (const robot::RunningProgram& p : left) {
        ADD_FAILURE() << "still running from before: " << p.image << " (process " << p.pid << ")";
        robot::Process::Open(p.pid).Kill();
    }
    if (batchLeft)
        ADD_FAILURE() << "the self-removal batch of before is still there: " << batch;
}

robot::Process StartProgram(const std::string& exe, const std::string& workingDir, const std::string& arguments)
{
    WaitForOtherPrograms();
    return robot::Process::Start(exe, workingDir, arguments);
}

std::string UninstallEntryProgram()
{
    std::string command = RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "UninstallString");
    if (command.empty() || command.front() != '"')
        return command;
    size_t close = command.find('"', 1);
    return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

robot::Process StartUninstallEntry()
{
    WaitForOtherPrograms();
    return robot::Process::StartCommand(RegistryValue(HKEY_LOCAL_MACHINE, UninstallEntryKey, "UninstallString"));
}

namespace {

// Every scenario of a test program starts once the programs of the one
// before have ended, before its fixture copies a CD over their files.
class OtherProgramsEnded : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { WaitForOtherPrograms(); }
};

// The initialiser runs before main, which puts the listener in place before the first test.
// GoogleTest owns an appended listener and deletes it, so nothing here does.
[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OtherProgramsEnded);
    return true;
}();

}  // namespace

// The CD folder is also the working directory of the program.
SetupRun::SetupRun(const std::string& cdDir, const std::string& program)
    : process(StartProgram(cdDir + "\\" + program, cdDir))
{
}

bool WizardToInstallDir(SetupRun& run)
{
    bool ok = false;
    // ASSERT macros leave the enclosing function with a plain return, which needs a void one. The
    // lambda provides it, and ok turns true only after the last check has passed.
    [&] {
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(PageKind::Splash, KindOf(run.Page()));
        run.Next();
        ASSERT_EQ(PageKind::Licence, KindOf(run.Page()));
        robot::Click(run.Control(IDC_LICENCE_YES));
        // The click is handled in another process, so Next may still be disabled for a moment
        // after the licence is accepted.
        ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(IDC_NEXT)); }));
        run.Next();
        ASSERT_EQ(PageKind::InstallDir, KindOf(run.Page()));
        ok = true;
    }();
    return ok;
}

HWND SetupRun::Page(const char* title)
{
    // The page last seen is passed as previous, so call this once after each action that changes
    // the page. A second call without such an action waits for a window that does not come, and
    // then leaves page null.
    page = WaitPage(process.Id(), page, title);
    return page;
}

bool SetupRun::Box(robot::MessageBoxView& box, DWORD timeoutMs)
{
    return robot::WaitMessageBox(box, process.Id(), timeoutMs);
}

std::string SetupRun::AnswerBox(int buttonId)
{
    robot::MessageBoxView box;
    if (!Box(box))
        return "<no message box>";
    robot::Answer(box, buttonId);
    // Without this wait, a following Box could find the same window again while it is closing.
    robot::WaitGone(box.window);
    return box.text;
}

void SetupRun::Screenshot(const std::string& name)
{
    // The page whole on the screen, not half painted.
    if (page != nullptr && IsWindow(page))
        robot::WaitPainted(page);
    robot::SaveScreenshot(robot::ScreenshotPath(name));
}

bool SetupRun::WaitExit(DWORD& exitCode, DWORD timeoutMs)
{
    return process.WaitExit(timeoutMs, exitCode);
}

void SampleCdTest::SetUp()
{
    // The check precedes any change, so a skipped scenario leaves the registry as it was.
    // GTEST_SKIP returns from this function alone; a derived SetUp has to ask Stopped() before it
    // continues.
    std::string missing = MissingSample(needsProduct);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ClearProductRegistry();
    ASSERT_TRUE(CopySampleCd(cd.Path()));
}

}  // namespace scenario
