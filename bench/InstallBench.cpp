// install_bench: how fast a large CD installs against a plain file copy of
// the same installed tree, in one Wine process run on one machine:
//   KIT_SAMPLE_CD=DIR [KIT_BENCH_INSTALLER=NAME] [KIT_BENCH_REPEAT=N] [KIT_BENCH_UNCHECKED=0|1]
//   [KIT_BENCH_UNINSTALL=1] [KIT_BENCH_PEER=DIR]
//   install_bench.exe
// Without KIT_BENCH_INSTALLER the CD is installed with its own Setup.exe,
// timed from Next on the summary page to the final box, so the time holds
// the copy stage and the registry and shortcut steps. With it, NAME is a
// silent installer in the CD folder (an NSIS one: /S /D=DIR), timed from its
// start to its end. The plain copy is CopyFileA of every installed file into
// a fresh folder. Each is run N times (default 3), taking turns, and the
// best of each counts; the CD and the installed tree are written through to
// the disk before the step that reads them. Prints the bytes, seconds and
// MB/s of each and their ratio; it measures, it judges nothing. With
// KIT_BENCH_UNCHECKED=1 the copy of the CD's Setup.exe embeds its manifest
// without the FILE lines' checksums, so that Setup copies without checking;
// with KIT_BENCH_UNCHECKED=0 the manifest is written again as it is: the
// cost of the check is the difference of those two runs.
// With KIT_BENCH_UNINSTALL=1 every install is also uninstalled, timed: the
// wizard's from Yes on its question to Quit on its last page, a silent
// installer's uninstaller (NSIS: /S, run in place with _?=DIR) from its
// start to its end. With KIT_BENCH_PEER=DIR, DIR holds a silent installer
// (Quorvex.exe) of the same product, installed and uninstalled in every
// round too, right after the CD's: the two take turns in one process run,
// so that both meet the same load of a shared machine. Setup's peak memory
// (working set and private bytes) is read as its install ends, and the
// wizard's start is timed too: from Setup.exe's start to its first page,
// the CD's files measured for the components' sizes on the way.
// With KIT_BENCH_TARGET=DIR (a Windows folder: the drive of the close-cost
// file system, bench/close-cost.sh) the installs and the copies are made
// below DIR instead of below C:\kit-e2e; the CD and the installer stay
// there.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

// A fresh folder for an install or a copy, removed with what it holds when
// the object goes: a scratch folder, or one below KIT_BENCH_TARGET.
class TargetDir {
public:
    explicit TargetDir(const std::string& name)
    {
        const char* root = getenv("KIT_BENCH_TARGET");
        if (root == nullptr || root[0] == 0) {
            scratch = std::make_unique<ScratchDir>(name);
            path = scratch->Path();
            return;
        }
        path = std::string(root) + "\\" + name;
        RemoveTree(path);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~TargetDir()
    {
        if (!scratch)
            RemoveTree(path);
    }
    TargetDir(const TargetDir&) = delete;
    TargetDir& operator=(const TargetDir&) = delete;

    std::string File(const std::string& relative) const { return path + "\\" + relative; }

private:
    std::unique_ptr<ScratchDir> scratch;
    std::string path;
};

// A 300 MB CD copies for well over the robot's usual wait under Wine.
constexpr DWORD InstallTimeoutMs = 30 * 60 * 1000;
const char menu[] = "Brenlo Bench\\Quorvex";

class Stopwatch {
public:
    Stopwatch() { QueryPerformanceCounter(&start); }
    double Seconds() const
    {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    }

private:
    LARGE_INTEGER start;
};

// Calls visit(path, found) for every file below root, in every folder.
template <class Visit>
void ForEachFile(const std::string& root, Visit visit)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = root + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ForEachFile(path, visit);
        else
            visit(path, found);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Bytes and files below root.
struct TreeSize {
    unsigned long long bytes = 0;
    unsigned files = 0;
};

void AddTree(const std::string& root, TreeSize& size)
{
    ForEachFile(root, [&](const std::string&, const WIN32_FIND_DATAA& found) {
        size.bytes += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        ++size.files;
    });
}

// Writes every file below root through to the disk, so that a timed step
// starts with nothing of the step before still waiting to be written: with
// a gigabyte or more in the cache, the system would otherwise write it out
// during the next step and charge that step for it.
void FlushTree(const std::string& root)
{
    ForEachFile(root, [](const std::string& path, const WIN32_FIND_DATAA&) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            FlushFileBuffers(file);
            CloseHandle(file);
        }
    });
}

double MegabytesPerSecond(unsigned long long bytes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0;
}

void PrintRow(const char* what, const TreeSize& size, double seconds)
{
    printf("%-12s %12llu bytes %5u files %9.3f s %9.1f MB/s\n", what, size.bytes, size.files, seconds,
           MegabytesPerSecond(size.bytes, seconds));
}

void ClearProductTraces()
{
    ClearProductRegistry();
    RemoveTree(ProgramsFolder() + "\\" + menu);
    RemoveTree(ProgramsFolder() + "\\Brenlo Bench");
    DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
}

// The most memory a process has held so far.
struct PeakMemory {
    unsigned long long workingSet = 0;
    unsigned long long privateBytes = 0;
};

void ReadPeakMemory(DWORD pid, PeakMemory& peak)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr)
        return;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        if (counters.PeakWorkingSetSize > peak.workingSet)
            peak.workingSet = counters.PeakWorkingSetSize;
        if (counters.PeakPagefileUsage > peak.privateBytes)
            peak.privateBytes = counters.PeakPagefileUsage;
    }
    CloseHandle(process);
}

PeakMemory setupPeak;

// Installs from cd into installDir with every component; the seconds from
// Next on the summary to the final box, or a negative number on failure.
double TimedInstall(const std::string& cd, const std::string& installDir, double& startSeconds)
{
    Stopwatch started;
    SetupRun run(cd);
    if (!run.Started()) {
        fprintf(stderr, "install_bench: Setup.exe did not start\n");
        return -1;
    }
    // The wizard's start: the CD measured for the components' sizes, up to
    // the first page.
    if (!robot::WaitFor([&] { return robot::FindTopWindow("Setup", run.Pid()) != nullptr; })) {
        fprintf(stderr, "install_bench: no wizard page\n");
        return -1;
    }
    startSeconds = started.Seconds();
    if (!WizardToSummary(run, installDir, menu, Everything)) {
        fprintf(stderr, "install_bench: the wizard did not reach the summary\n");
        return -1;
    }
    Stopwatch watch;
    run.Next();
    robot::MessageBoxView box;
    if (!run.Box(box, InstallTimeoutMs)) {
        fprintf(stderr, "install_bench: no box after the install\n");
        return -1;
    }
    double seconds = watch.Seconds();
    ReadPeakMemory(run.Pid(), setupPeak);
    robot::Answer(box, IDOK);
    DWORD code = 99;
    if (!run.WaitExit(code) || code != 0 || box.caption != "Setup end") {
        fprintf(stderr, "install_bench: the install ended with \"%s\" / \"%s\", exit code %lu\n",
                box.caption.c_str(), box.text.c_str(), code);
        return -1;
    }
    return seconds;
}

// Runs the installed uninstaller of installDir to its end; the seconds from
// Yes on its question to Quit on its last page (the files, shortcuts, types,
// folders and values removed), or a negative number on failure. Its
// self-removal batch has ended before it returns.
double TimedUninstall(const std::string& installDir)
{
    SetupRun run(installDir, PRODUCT_UNINSTALL_EXE);
    robot::MessageBoxView box;
    if (!run.Started() || !run.Box(box) || box.text != ConfirmUninstall) {
        fprintf(stderr, "install_bench: the uninstaller did not ask\n");
        return -1;
    }
    Stopwatch watch;
    robot::Answer(box, IDYES);
    HWND page = nullptr;
    bool done = robot::WaitFor(
        [&] {
            page = WaitPage(run.Pid(), nullptr, "Uninstall", 0);
            return page != nullptr && robot::Enabled(robot::Control(page, QuitButtonId));
        },
        InstallTimeoutMs);
    double seconds = watch.Seconds();
    if (!done) {
        fprintf(stderr, "install_bench: the uninstaller did not finish\n");
        return -1;
    }
    robot::Click(robot::Control(page, QuitButtonId));
    DWORD code = 99;
    run.WaitExit(code);
    WaitForOtherPrograms();
    return seconds;
}

// Runs program with arguments in folder and waits for its end; the seconds
// from its start, or a negative number on failure.
double TimedProgram(const std::string& program, const std::string& arguments, const std::string& folder)
{
    std::string command = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    Stopwatch watch;
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &info)) {
        fprintf(stderr, "install_bench: %s did not start\n", program.c_str());
        return -1;
    }
    DWORD code = 99;
    bool ended = WaitForSingleObject(info.hProcess, InstallTimeoutMs) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(info.hProcess, &code);
    double seconds = watch.Seconds();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (!ended || code != 0) {
        fprintf(stderr, "install_bench: %s ended with exit code %lu\n", program.c_str(), code);
        return -1;
    }
    return seconds;
}

// Runs the CD folder's installer silently into installDir and waits for its
// end; the seconds from its start, or a negative number on failure. NSIS
// takes the directory only as the last argument, unquoted.
double TimedSilentInstall(const std::string& cd, const std::string& installer, const std::string& installDir)
{
    return TimedProgram(cd + "\\" + installer, "/S /D=" + installDir, cd);
}

// The silent uninstall of what TimedSilentInstall installed into
// installDir. An NSIS uninstaller started plainly copies itself away and
// ends at once; with _?= it runs in place and is waited for (it then leaves
// itself and the folder, removed here, untimed).
double TimedSilentUninstall(const std::string& installDir)
{
    double seconds = TimedProgram(installDir + "\\Uninstall.exe", "/S _?=" + installDir, installDir);
    RemoveTree(installDir);
    return seconds;
}

// The best (smallest) of the times of one step.
struct Best {
    double seconds = -1;
    void Add(double s)
    {
        if (seconds < 0 || s < seconds)
            seconds = s;
    }
    // The spread: every time, in the order measured.
    std::string all;
    void Note(double s)
    {
        char text[32];
        snprintf(text, sizeof text, "%s%.3f", all.empty() ? "" : " ", s);
        all += text;
        Add(s);
    }
};

// Writes the manifest embedded in exe again through the resource update
// functions, with the third field of every FILE line (its checksum) and what
// follows it taken away when unstamp is set; false when exe has none.
bool RewriteManifest(const std::string& exe, bool unstamp)
{
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return false;
    std::string manifest;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(122), "TXT");
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    if (loaded != nullptr)
        manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    FreeLibrary(module);
    if (manifest.empty())
        return false;
    std::string unstamped;
    for (size_t start = 0; start < manifest.size();) {
        size_t end = manifest.find('\n', start);
        end = end == std::string::npos ? manifest.size() : end + 1;
        std::string line = manifest.substr(start, end - start);
        start = end;
        size_t first = line.find(',');
        size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        if (unstamp && line.compare(0, 5, "FILE=") == 0 && second != std::string::npos)
            line = line.substr(0, second) + "\r\n";
        unstamped += line;
    }
    return ReplaceManifest(exe, unstamped);
}

int RunBench()
{
    if (SampleCd().empty()) {
        fprintf(stderr, "install_bench: set KIT_SAMPLE_CD to a CD folder\n");
        return 2;
    }
    const char* repeatSetting = getenv("KIT_BENCH_REPEAT");
    int repeat = repeatSetting != nullptr && atoi(repeatSetting) > 0 ? atoi(repeatSetting) : 3;
    const char* installerSetting = getenv("KIT_BENCH_INSTALLER");
    std::string installer = installerSetting != nullptr ? installerSetting : "";
    ClearProductTraces();
    ScratchDir cd("bench-cd");
    // The CD as it was laid out, with the Setup.exe its manifest belongs to.
    if (!CopyTree(SampleCd(), cd.Path()))
        return 1;
    // Both sides of the comparison run a Setup.exe whose manifest the
    // resource update functions wrote, so that the two programs differ in
    // the checksums only.
    const char* uncheckedSetting = getenv("KIT_BENCH_UNCHECKED");
    if (uncheckedSetting != nullptr && uncheckedSetting[0] != 0) {
        bool unstamp = strcmp(uncheckedSetting, "1") == 0;
        if (!RewriteManifest(cd.File("Setup.exe"), unstamp)) {
            fprintf(stderr, "install_bench: no manifest in %s\n", cd.File("Setup.exe").c_str());
            return 1;
        }
        printf("manifest written again, %s checksums\n", unstamp ? "without" : "with");
    }
    FlushTree(cd.Path());
    TreeSize cdSize;
    AddTree(cd.Path(), cdSize);
    printf("CD folder    %12llu bytes %5u files\n", cdSize.bytes, cdSize.files);
    const char* uninstallSetting = getenv("KIT_BENCH_UNINSTALL");
    bool uninstall = uninstallSetting != nullptr && strcmp(uninstallSetting, "1") == 0;
    // The peer's installer in a folder of its own, copied as the CD is.
    std::string peerSource = WindowsPathFromEnvironment("KIT_BENCH_PEER");
    ScratchDir peer("bench-peer");
    if (!peerSource.empty()) {
        if (!CopyTree(peerSource, peer.Path()))
            return 1;
        FlushTree(peer.Path());
    }

    Best install, copy, removal, peerInstall, peerRemoval, wizardStart;
    TreeSize installed;
    TreeSize copiedSize;
    TreeSize peerInstalled;
    for (int run = 0; run < repeat; ++run) {
        // A fresh folder for each run, so that every install creates its
        // files instead of replacing them.
        TargetDir target("bench-install");
        TargetDir copyTarget("bench-copy");
        std::string installDir = target.File("Quorvex");
        double startSeconds = -1;
        double seconds = installer.empty() ? TimedInstall(cd.Path(), installDir, startSeconds)
                                           : TimedSilentInstall(cd.Path(), installer, installDir);
        if (seconds < 0) {
            ClearProductTraces();
            return 1;
        }
        install.Note(seconds);
        if (startSeconds >= 0)
            wizardStart.Note(startSeconds);
        installed = TreeSize();
        AddTree(installDir, installed);
        FlushTree(installDir);

        std::string copyDir = copyTarget.File("Quorvex");
        Stopwatch watch;
        // CopyFileA of every file, directories made on the way, as the
        // plainest Win32 copy of a tree would do it.
        bool copied = CopyTree(installDir, copyDir);
        seconds = watch.Seconds();
        if (!copied) {
            ClearProductTraces();
            return 1;
        }
        copy.Note(seconds);
        copiedSize = TreeSize();
        AddTree(copyDir, copiedSize);
        if (uninstall) {
            seconds = installer.empty() ? TimedUninstall(installDir) : TimedSilentUninstall(installDir);
            if (seconds < 0) {
                ClearProductTraces();
                return 1;
            }
            removal.Note(seconds);
        }
        ClearProductTraces();
        if (peerSource.empty())
            continue;
        TargetDir peerTarget("bench-peer-install");
        std::string peerDir = peerTarget.File("Quorvex");
        seconds = TimedSilentInstall(peer.Path(), "Quorvex.exe", peerDir);
        if (seconds < 0) {
            ClearProductTraces();
            return 1;
        }
        peerInstall.Note(seconds);
        peerInstalled = TreeSize();
        AddTree(peerDir, peerInstalled);
        FlushTree(peerDir);
        if (uninstall) {
            seconds = TimedSilentUninstall(peerDir);
            if (seconds < 0) {
                ClearProductTraces();
                return 1;
            }
            peerRemoval.Note(seconds);
        }
        ClearProductTraces();
    }

    printf("best of %d runs each\n", repeat);
    PrintRow("install", installed, install.seconds);
    PrintRow("plain copy", copiedSize, copy.seconds);
    if (uninstall)
        PrintRow("uninstall", installed, removal.seconds);
    if (!peerSource.empty()) {
        PrintRow("peer install", peerInstalled, peerInstall.seconds);
        if (uninstall)
            PrintRow("peer uninstall", peerInstalled, peerRemoval.seconds);
    }
    printf("ratio install / plain copy: %.2f\n", copy.seconds > 0 ? install.seconds / copy.seconds : 0);
    printf("every run, in seconds: install %s; plain copy %s", install.all.c_str(), copy.all.c_str());
    if (uninstall)
        printf("; uninstall %s", removal.all.c_str());
    if (!peerSource.empty())
        printf("; peer install %s", peerInstall.all.c_str());
    if (!peerSource.empty() && uninstall)
        printf("; peer uninstall %s", peerRemoval.all.c_str());
    printf("\n");
    if (installer.empty())
        printf("wizard start %.3f s (from the start of Setup.exe to its first page; every run: %s)\n",
               wizardStart.seconds, wizardStart.all.c_str());
    if (installer.empty())
        printf("Setup peak memory %llu bytes working set %llu bytes private\n", setupPeak.workingSet,
               setupPeak.privateBytes);
    return 0;
}

}  // namespace

int main()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    return RunBench();
}
