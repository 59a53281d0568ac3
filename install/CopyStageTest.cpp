// The copy stage through its seams, without windows: real files in a
// temporary directory, streams that fail at a chosen block, scripted
// answers to the Retry/Cancel questions and a scripted Cancel. Every case
// checks what the stage leaves in the install directory: all the files
// after a success, exactly what was there before after a failure.
#include "install/CopyStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "core/Checksum.h"
#include "core/Product.h"
#include "install/TestDisk.h"
#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "tests/support/TempDir.h"
#include "release/pak/Archive.h"

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/HostLink.h"
#endif

namespace {

namespace fs = std::filesystem;

// Answers the questions from a script; Cancel once the script runs out.
class ScriptedPrompts : public InstallPrompts {
public:
    bool AskRetry(InstallProblem problem, const Str& path) override
    {
        asked.push_back({problem, path.CStr()});
        if (onAsk)
            onAsk();
        size_t i = asked.size() - 1;
        return i < answers.size() && answers[i];
    }

    std::vector<bool> answers;  // true: Retry
    std::vector<std::pair<InstallProblem, std::string>> asked;
    // Looks at the disk as the question stands.
    std::function<void()> onAsk;
};

// Presses Cancel once the bar of the file named cancelFile reaches
// cancelBlock; records what the window was told.
class ScriptedProgress : public CopyProgress {
public:
    void Open() override { ++opened; }
    void Close() override { ++closed; }
    void SetFile(const Str&, const Str& dstName) override
    {
        file = dstName.CStr();
        files.push_back(file);
    }
    void SetRange(int blocks) override { range = blocks; }
    void SetPosition(int blocks) override { position = blocks; }
    void ShowNow() override { ++shownNow; }
    bool Refresh() override
    {
        if (file == cancelFile && position == cancelBlock)
            pressed = true;
        return pressed;
    }

    std::string cancelFile;
    int cancelBlock = -1;
    std::string file;
    std::vector<std::string> files;
    int range = 0;
    int position = 0;
    int opened = 0;
    int closed = 0;
    int shownNow = 0;
    bool pressed = false;
};

// Bytes that differ from block to block, so that a block written twice or
// at the wrong place shows.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Every file below root, relative with "/", with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).generic_string()] = ReadWholeFile(entry.path().string());
    return files;
}

struct Product {
    const char* path;  // as the manifest writes it
    int packed;
    size_t size;
};

// Three files of several blocks (one of them packed), one file of the media
// files, which the default choices leave out.
const Product products[] = {
    {"A.TXT", 0, 3 * CopyBlockSize + 100},
    {"Sub\\B.DAT", 0, 2 * CopyBlockSize + 7},
    {"Sub\\C.BIN", 1, 3 * CopyBlockSize + 1},
    {"Samples\\S.WAV", 0, 1000},
};

class CopyStageTest : public testing::Test {
protected:
    void SetUp() override
    {
        cd = dir.Path() / "cd";
        install = dir.Path() / "install";
        fs::create_directories(cd / "Sub");
        fs::create_directories(cd / "Samples");
        WriteWholeFile((cd / PRODUCT_SETUP_EXE).string(), Pattern(5000, 99));
        std::string manifest;
        std::vector<std::string> packed;
        unsigned seed = 1;
        for (const Product& p : products) {
            WriteWholeFile(MemberPath(cd.string(), p.path), Pattern(p.size, seed++));
            manifest += std::string("FILE=") + p.path + "," + std::to_string(p.packed) + "\r\n";
            if (p.packed)
                packed.push_back(p.path);
        }
        BuildOptions options;
        options.sourceDir = cd.string();
        options.threads = 1;
        std::string error;
        ASSERT_TRUE(BuildArchive((cd / PRODUCT_PACK_NAME).string(), packed, options, error)) << error;
        // The packed file is only in the archive, as on a CD.
        fs::remove(MemberPath(cd.string(), "Sub\\C.BIN"));
        MemoryStream text(manifest.data(), static_cast<int>(manifest.size()));
        ASSERT_TRUE(plan.Parse(text));

        // The directories as the step before the copy made them, and files
        // of the user's that the stage must never touch.
        fs::create_directories(install / "Sub");
        WriteWholeFile((install / "Keep.txt").string(), "the user's");
        WriteWholeFile((install / "Sub" / "Keep.txt").string(), "the user's too");
        before = Snapshot(install);
        choices.installDir = Str(install.string().c_str());
    }

    // The plan with every FILE line stamped with its file's checksum, but
    // wrongPath's, which is off by one bit.
    void StampPlan(InstallPlan& stamped, const char* wrongPath)
    {
        std::string manifest;
        unsigned seed = 1;
        for (const Product& p : products) {
            std::string bytes = Pattern(p.size, seed++);
            uint32_t sum = UpdateChecksum(ChecksumStart, bytes.data(), bytes.size());
            if (wrongPath != nullptr && std::string(p.path) == wrongPath)
                sum ^= 1;
            char text[ChecksumTextLength + 1];
            FormatChecksum(sum, text);
            manifest += std::string("FILE=") + p.path + "," + std::to_string(p.packed) + "," + text + "\r\n";
        }
        MemoryStream source(manifest.data(), static_cast<int>(manifest.size()));
        ASSERT_TRUE(stamped.Parse(source));
        for (int i = 0; i < stamped.files.Count(); ++i)
            ASSERT_TRUE(stamped.files[i].hasChecksum) << stamped.files[i].path.CStr();
    }

    bool Run() { return Run(plan); }
    bool Run(const InstallPlan& files)
    {
        FileStream file(Str(dir.File("log").c_str()), writeThrough ? Buffering::WriteThrough : Buffering::Full);
        std::unique_ptr<Stream> log = logFault.kind == Fault::None
                                          ? std::unique_ptr<Stream>(file.Clone())
                                          : std::make_unique<FaultStream>(std::unique_ptr<Stream>(file.Clone()),
                                                                          logFault, logStruck);
        EXPECT_TRUE(log->OpenWrite());
        CopyStage stage(disk, prompts, progress);
        if (workers > 0)
            stage.SetWorkers(workers);
        stage.SetLogPath(Str(LogPath().c_str()));
        if (overEarlier)
            stage.KeepReplacedFiles();
        bool copied = stage.CopyFiles(files, choices, Str(cd.string().c_str()), *log);
        if (copied)
            stage.DiscardKeptFiles(keptLeft);
        log->Close();
        logText = ReadWholeFile(dir.File("log"));
        return copied;
    }
    std::string LogPath() const { return dir.File("log"); }

    // What a complete stage leaves: the files of the user's, the uninstaller
    // and the chosen files with the CD's bytes, and the log of them.
    void ExpectInstalled()
    {
        std::map<std::string, std::string> expected = before;
        expected[PRODUCT_UNINSTALL_EXE] = Pattern(5000, 99);
        unsigned seed = 1;
        for (const Product& p : products) {
            unsigned s = seed++;
            if (std::string(p.path).rfind("Samples", 0) == 0)
                continue;
            std::string relative = p.path;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            expected[relative] = Pattern(p.size, s);
        }
        std::map<std::string, std::string> found = Snapshot(install);
        EXPECT_EQ(found.size(), expected.size());
        for (const auto& [path, bytes] : expected)
            EXPECT_TRUE(found[path] == bytes) << path << ": " << found[path].size() << " bytes, not " << bytes.size();
        EXPECT_EQ(logText, Lines({"FILE=A.TXT", "FILE=Sub\\B.DAT", "FILE=Sub\\C.BIN", product::MidiMappingsLogLine}));
    }

    // What an undone stage leaves: the install directory as it was.
    void ExpectUndone()
    {
        std::map<std::string, std::string> found = Snapshot(install);
        std::vector<std::string> left;
        for (const auto& entry : found)
            if (before.count(entry.first) == 0)
                left.push_back(entry.first);
        EXPECT_TRUE(left.empty()) << "left behind: " << testing::PrintToString(left);
        EXPECT_TRUE(found == before) << "the user's files changed";
        EXPECT_TRUE(fs::is_directory(install / "Sub"));
    }

    // After one question: all installed after Retry, all undone after Cancel.
    void ExpectInstalledOrUndone(bool retried, bool copied)
    {
        EXPECT_EQ(retried, copied);
        if (retried)
            ExpectInstalled();
        else
            ExpectUndone();
    }

    // The stage names plain files through the CD's data directory.
    std::string CdPath(const char* name) const { return cd.string() + "\\" PRODUCT_DATA_DIR "\\" + name; }
    std::string InstallPath(const char* name) const { return install.string() + "\\" + name; }

    TempDir dir;
    fs::path cd;
    fs::path install;
    InstallPlan plan;
    InstallOptions choices;
    std::map<std::string, std::string> before;
    TestDisk disk;
    ScriptedPrompts prompts;
    ScriptedProgress progress;
    std::string logText;
    // A run over an earlier installation, which keeps aside what it replaces.
    bool overEarlier = false;
    // What a stage that succeeded could not discard of what it kept.
    DynArray<Str> keptLeft;
    Fault logFault;
    bool logStruck = false;
    // The stage's workers; 0 for its own count.
    int workers = 0;
    // The log handed to the system at every write, as the install's is.
    bool writeThrough = false;
};

TEST_F(CopyStageTest, CopiesTheUninstallerAndTheChosenFilesAndLogsThem)
{
    ASSERT_TRUE(Run());
    ExpectInstalled();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(progress.files,
              (std::vector<std::string>{PRODUCT_UNINSTALL_EXE, "A.TXT", "Sub\\B.DAT", "Sub\\C.BIN"}));
    EXPECT_EQ(disk.membersOpened, 1);
    // The last file's bar: a step a block, and one for the end.
    EXPECT_EQ(progress.range, 4);
    EXPECT_GE(progress.position, 5);
}

// One fault, one answer: where the fault strikes, what is asked about which
// path, and whether the stage then completes or is undone.
struct FaultCase {
    const char* name;
    const char* faultKey;  // a plain path (CD or install side), or a member
    bool keyIsCd;
    bool keyIsInstall;
    Fault fault;
    bool retry;
    InstallProblem problem;
    const char* askedAbout;  // CD-side path below the CD, install-side below the install directory
    bool askedOnInstallSide;
};

const FaultCase faultCases[] = {
    {"ReadFailsAtBlock1ThenCancel", "Sub\\B.DAT", true, false, {Fault::ReadFails, 1}, false,
     InstallProblem::ErrorReading, "Sub\\B.DAT", false},
    {"ReadFailsAtBlock1ThenRetry", "Sub\\B.DAT", true, false, {Fault::ReadFails, 1}, true,
     InstallProblem::ErrorReading, "Sub\\B.DAT", false},
    {"PackedReadFailsAtBlock2ThenCancel", "Sub\\C.BIN", false, false, {Fault::ReadFails, 2}, false,
     InstallProblem::ErrorReading, "Sub\\C.BIN", false},
    {"PackedReadFailsAtBlock2ThenRetry", "Sub\\C.BIN", false, false, {Fault::ReadFails, 2}, true,
     InstallProblem::ErrorReading, "Sub\\C.BIN", false},
    {"ShortWriteAtBlock2ThenCancel", "Sub\\C.BIN", false, true, {Fault::ShortWrite, 2}, false,
     InstallProblem::ErrorWriting, "Sub\\C.BIN", true},
    {"ShortWriteAtBlock2ThenRetry", "Sub\\C.BIN", false, true, {Fault::ShortWrite, 2}, true,
     InstallProblem::ErrorWriting, "Sub\\C.BIN", true},
    {"ShortWriteAtBlock0ThenRetry", "A.TXT", false, true, {Fault::ShortWrite, 0}, true, InstallProblem::ErrorWriting,
     "A.TXT", true},
    {"PlainFileEndsAtBlock1ThenCancel", "Sub\\B.DAT", true, false, {Fault::EndsEarly, 1}, false,
     InstallProblem::ErrorReading, "Sub\\B.DAT", false},
    {"PlainFileEndsAtBlock1ThenRetry", "Sub\\B.DAT", true, false, {Fault::EndsEarly, 1}, true,
     InstallProblem::ErrorReading, "Sub\\B.DAT", false},
    {"PlainFileEndsAtItsFirstReadThenCancel", "A.TXT", true, false, {Fault::EndsEarly, 0}, false,
     InstallProblem::ErrorReading, "A.TXT", false},
    {"PackedFileEndsAtBlock3ThenRetry", "Sub\\C.BIN", false, false, {Fault::EndsEarly, 3}, true,
     InstallProblem::ErrorReading, "Sub\\C.BIN", false},
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyStageFaults : public CopyStageTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CopyStageFaults, AskOnceThenCompleteOrUndo)
{
    const FaultCase& c = GetParam();
    std::string key = c.keyIsCd ? CdPath(c.faultKey) : c.keyIsInstall ? InstallPath(c.faultKey) : c.faultKey;
    disk.faults[key] = c.fault;
    prompts.answers = {c.retry};

    bool copied = Run();

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first, c.problem);
    EXPECT_EQ(prompts.asked[0].second, c.askedOnInstallSide ? InstallPath(c.askedAbout) : CdPath(c.askedAbout));
    EXPECT_GE(progress.shownNow, 1) << "the window names the file before the question";
    ExpectInstalledOrUndone(c.retry, copied);
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyStageFaults, testing::ValuesIn(faultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(CopyStageTest, CancelAtABlockUndoesTheStageWithoutAsking)
{
    const struct {
        const char* file;
        int block;
    } cases[] = {{"Sub\\C.BIN", 1}, {"A.TXT", 0}, {"A.TXT", 2}, {PRODUCT_UNINSTALL_EXE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " block " + std::to_string(c.block));
        progress.cancelFile = c.file;
        progress.cancelBlock = c.block;
        progress.pressed = false;
        progress.files.clear();
        EXPECT_FALSE(Run());
        EXPECT_TRUE(prompts.asked.empty());
        ExpectUndone();
        // Nothing after the cancelled file was begun.
        ASSERT_FALSE(progress.files.empty());
        EXPECT_EQ(progress.files.back(), c.file);
    }
}

// Files checked against the checksums of a stamped manifest: a file whose
// bytes differ (the line's checksum off, or a bit flipped in a read) is a
// read error, never a success.
struct ChecksumCase {
    const char* name;
    const char* wrongPath;  // the file whose line carries another checksum
    const char* faultKey;   // a plain path below the CD, or a member
    bool keyIsCd;
    Fault fault;
    std::vector<bool> answers;
    int asked;  // how many questions, each "Error reading" about askedAbout
    const char* askedAbout;
    bool copied;
};

const ChecksumCase checksumCases[] = {
    {"EveryFileMatches", nullptr, nullptr, false, {}, {}, 0, nullptr, true},
    {"PlainFileDiffersThenCancel", "Sub\\B.DAT", nullptr, false, {}, {false}, 1, "Sub\\B.DAT", false},
    {"PackedFileDiffersThenCancel", "Sub\\C.BIN", nullptr, false, {}, {false}, 1, "Sub\\C.BIN", false},
    {"DiffersAtEveryRetryUntilCancel", "A.TXT", nullptr, false, {}, {true, true, false}, 3, "A.TXT", false},
    {"BitFlippedInAPlainFileThenCancel", nullptr, "Sub\\B.DAT", true, {Fault::FlipsBit, 1}, {false}, 1,
     "Sub\\B.DAT", false},
    {"BitFlippedInAPlainFileThenRetry", nullptr, "Sub\\B.DAT", true, {Fault::FlipsBit, 1}, {true}, 1, "Sub\\B.DAT",
     true},
    {"BitFlippedInAPackedFileThenCancel", nullptr, "Sub\\C.BIN", false, {Fault::FlipsBit, 2}, {false}, 1,
     "Sub\\C.BIN", false},
    {"BitFlippedInAPackedFileThenRetry", nullptr, "Sub\\C.BIN", false, {Fault::FlipsBit, 2}, {true}, 1,
     "Sub\\C.BIN", true},
};

void PrintTo(const ChecksumCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyStageChecksums : public CopyStageTest, public testing::WithParamInterface<ChecksumCase> {};

TEST_P(CopyStageChecksums, DifferingBytesAreAReadError)
{
    const ChecksumCase& c = GetParam();
    InstallPlan stamped;
    StampPlan(stamped, c.wrongPath);
    if (c.faultKey != nullptr)
        disk.faults[c.keyIsCd ? CdPath(c.faultKey) : c.faultKey] = c.fault;
    prompts.answers = c.answers;

    bool copied = Run(stamped);

    ASSERT_EQ(prompts.asked.size(), static_cast<size_t>(c.asked));
    for (const auto& asked : prompts.asked) {
        EXPECT_EQ(asked.first, InstallProblem::ErrorReading);
        EXPECT_EQ(asked.second, CdPath(c.askedAbout));
    }
    EXPECT_EQ(copied, c.copied);
    if (c.copied)
        ExpectInstalled();
    else
        ExpectUndone();
}

INSTANTIATE_TEST_SUITE_P(Checksums, CopyStageChecksums, testing::ValuesIn(checksumCases),
                         [](const testing::TestParamInfo<ChecksumCase>& info) { return std::string(info.param.name); });

TEST_F(CopyStageTest, WithoutChecksumsAFlippedBitIsNotSeen)
{
    // What the checksums are for: a manifest without them installs the
    // damaged bytes as the file.
    disk.faults[CdPath("Sub\\B.DAT")] = {Fault::FlipsBit, 1};
    ASSERT_TRUE(Run());
    EXPECT_TRUE(prompts.asked.empty());
    std::string installed = ReadWholeFile((install / "Sub" / "B.DAT").string());
    EXPECT_EQ(installed.size(), products[1].size);
    EXPECT_NE(installed, Pattern(products[1].size, 2));
}

TEST_F(CopyStageTest, RetryAfterAReadErrorCopiesFromASourceOpenedAfresh)
{
    // A stream that met a read error may not open again: each try gets a
    // chain of its own.
    disk.faults["Sub\\C.BIN"] = {Fault::ReadFails, 1};
    prompts.answers = {true};
    ASSERT_TRUE(Run());
    EXPECT_EQ(disk.membersOpened, 2);
    ExpectInstalled();
}

TEST_F(CopyStageTest, MissingSourceRetriedUntilCancelled)
{
    fs::remove(MemberPath(cd.string(), "Sub\\B.DAT"));
    prompts.answers = {true, true, false};
    EXPECT_FALSE(Run());
    ASSERT_EQ(prompts.asked.size(), 3u);
    for (const auto& asked : prompts.asked) {
        EXPECT_EQ(asked.first, InstallProblem::CannotOpen);
        EXPECT_EQ(asked.second, CdPath("Sub\\B.DAT"));
    }
    ExpectUndone();
}

TEST_F(CopyStageTest, UnknownPackedFlagFailsTheStageWithoutAsking)
{
    const std::string text = "FILE=A.TXT,0\r\nFILE=Sub\\B.DAT,2\r\n";
    MemoryStream source(text.data(), static_cast<int>(text.size()));
    InstallPlan odd;
    ASSERT_TRUE(odd.Parse(source));
    EXPECT_FALSE(Run(odd));
    EXPECT_TRUE(prompts.asked.empty());
    ExpectUndone();
}

// A link made as the host makes it (under Wine from the host side: no
// Windows call of Wine makes one), to target relative to the link's folder.
bool MakeLink(const fs::path& link, const std::string& target)
{
#if defined(_WIN32)
    return MakeHostLink(link.string(), target);
#else
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
#endif
}

// The install directory or one destination reaching a source by another
// spelling than its own: the stage must refuse to write there.
struct SourceSpelling {
    const char* name;
    // Sets the case up: the install directory to use, links made; false
    // when this system cannot spell the case.
    bool (*make)(const fs::path& cd, const fs::path& install, std::string& installDir);
    const char* refused;  // the destination asked about, below installDir
    int packed;           // its FILE line's flag
};

const SourceSpelling sourceSpellings[] = {
    {"InstallDirIsALinkToTheCd",
     [](const fs::path&, const fs::path& install, std::string& dir) {
         dir = (install.parent_path() / "cdlink").string();
         return MakeLink(dir, "cd");
     },
     "A.TXT", 0},
    {"DestinationIsAFileLinkToItsSource",
     [](const fs::path&, const fs::path& install, std::string& dir) {
         dir = install.string();
         return MakeLink(install / "A.TXT", "../cd/A.TXT");
     },
     "A.TXT", 0},
    {"PackedDestinationIsALinkToTheArchive",
     [](const fs::path&, const fs::path& install, std::string& dir) {
         dir = install.string();
         return MakeLink(install / "Sub" / "C.BIN", "../../cd/" PRODUCT_PACK_NAME);
     },
     "Sub\\C.BIN", 1},
    {"DestinationIsASecondHardLinkOfItsSource",
     [](const fs::path& cd, const fs::path& install, std::string& dir) {
         dir = install.string();
         std::error_code error;
         fs::create_hard_link(cd / "Sub" / "B.DAT", install / "Sub" / "B.DAT", error);
         return !error;
     },
     "Sub\\B.DAT", 0},
#if defined(_WIN32)
    {"InstallDirIsTheCdInAnotherCase",
     [](const fs::path& cd, const fs::path&, std::string& dir) {
         dir = (cd.parent_path() / "CD").string();
         return true;
     },
     "A.TXT", 0},
    {"InstallDirIsTheCdByItsShortName",
     [](const fs::path& cd, const fs::path&, std::string& dir) {
         char shortPath[MAX_PATH];
         DWORD n = GetShortPathNameA(cd.string().c_str(), shortPath, MAX_PATH);
         dir = shortPath;
         return n > 0 && n < MAX_PATH && dir != cd.string();
     },
     "A.TXT", 0},
#endif
};

void PrintTo(const SourceSpelling& c, std::ostream* os)
{
    *os << c.name;
}

class CopyStageOwnSource : public CopyStageTest, public testing::WithParamInterface<SourceSpelling> {
protected:
    void TearDown() override
    {
#if defined(_WIN32)
        // From the host side: the Windows side would follow the links and
        // delete what they lead to.
        EXPECT_TRUE(RemoveHostTree(dir.Path().string()));
#endif
    }
};

TEST_P(CopyStageOwnSource, IsCannotCreateAndTheSourceStaysIntact)
{
    const SourceSpelling& c = GetParam();
    std::map<std::string, std::string> cdBefore = Snapshot(cd);
    std::string installDir;
    ASSERT_TRUE(c.make(cd, install, installDir)) << "cannot spell the case here";
    choices.installDir = Str(installDir.c_str());
    prompts.answers = {true, false};

    EXPECT_FALSE(Run());

    // Asked, Retry refused again, Cancel; nothing was opened for writing.
    ASSERT_EQ(prompts.asked.size(), 2u);
    for (const auto& asked : prompts.asked) {
        EXPECT_EQ(asked.first, InstallProblem::CannotCreate);
        EXPECT_EQ(asked.second, installDir + "\\" + c.refused);
    }
    EXPECT_TRUE(Snapshot(cd) == cdBefore) << "a file of the CD changed";
    EXPECT_FALSE(fs::exists(cd / PRODUCT_UNINSTALL_EXE));
}

TEST_P(CopyStageOwnSource, TheUndoNeverDeletesASource)
{
    // A file the choices skip comes first: the undo removes what may be
    // left of it from an earlier install, unless that is the CD's own file.
    const SourceSpelling& c = GetParam();
    const std::string text =
        std::string("FILE=Samples\\S.WAV,0\r\nFILE=") + c.refused + "," + std::to_string(c.packed) + "\r\n";
    MemoryStream source(text.data(), static_cast<int>(text.size()));
    InstallPlan skippedFirst;
    ASSERT_TRUE(skippedFirst.Parse(source));
    std::string installDir;
    ASSERT_TRUE(c.make(cd, install, installDir)) << "cannot spell the case here";
    if (installDir == install.string()) {
        ASSERT_TRUE(MakeLink(install / "Samples", "../cd/Samples"));
    }
    std::map<std::string, std::string> cdBefore = Snapshot(cd);
    choices.installDir = Str(installDir.c_str());

    EXPECT_FALSE(Run(skippedFirst));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first, InstallProblem::CannotCreate);
    EXPECT_TRUE(Snapshot(cd) == cdBefore) << "a file of the CD changed";
}

INSTANTIATE_TEST_SUITE_P(Spellings, CopyStageOwnSource, testing::ValuesIn(sourceSpellings),
                         [](const testing::TestParamInfo<SourceSpelling>& info) { return std::string(info.param.name); });

}  // namespace

// An earlier installation in the install directory: its uninstaller and
// files of its own, one of them a media file this run's choices skip.
class CopyStageOverEarlier : public CopyStageTest {
protected:
    void SetUp() override
    {
        CopyStageTest::SetUp();
        if (HasFatalFailure())
            return;
        overEarlier = true;
        fs::create_directories(install / "Samples");
        WriteWholeFile((install / PRODUCT_UNINSTALL_EXE).string(), "the earlier uninstaller");
        WriteWholeFile((install / "A.TXT").string(), "the earlier A");
        WriteWholeFile((install / "Sub" / "B.DAT").string(), "the earlier B");
        WriteWholeFile((install / "Samples" / "S.WAV").string(), "the earlier media file");
        before = Snapshot(install);
    }
};

TEST_F(CopyStageOverEarlier, ACancelPutsBackEveryFileItReplacedAndLeavesWhatItSkipped)
{
    disk.faults[CdPath("Sub\\B.DAT")] = {Fault::ReadFails, 1};
    prompts.answers = {false};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(Snapshot(install) == before) << testing::PrintToString(Snapshot(install));
    // Each kept name went to the log before its file was moved.
    EXPECT_EQ(logText, Lines({"FILE=A.TXT", "FILE=A.TXT" PRODUCT_KEPT_SUFFIX, "FILE=Sub\\B.DAT",
                              "FILE=Sub\\B.DAT" PRODUCT_KEPT_SUFFIX}));
}

// An earlier installation without its uninstaller (an uninstall left the
// rest to the next start): the undo takes the new one away.
TEST_F(CopyStageOverEarlier, ACancelWithoutAnEarlierUninstallerTakesTheNewOneAway)
{
    fs::remove(install / PRODUCT_UNINSTALL_EXE);
    before = Snapshot(install);
    disk.faults[CdPath("Sub\\B.DAT")] = {Fault::ReadFails, 1};
    prompts.answers = {false};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(Snapshot(install) == before) << testing::PrintToString(Snapshot(install));
}

TEST_F(CopyStageOverEarlier, ASuccessLeavesNothingAside)
{
    ASSERT_TRUE(Run());
    std::map<std::string, std::string> found = Snapshot(install);
    EXPECT_EQ(Pattern(5000, 99), found[PRODUCT_UNINSTALL_EXE]);
    EXPECT_EQ(Pattern(products[0].size, 1), found["A.TXT"]);
    EXPECT_EQ("the earlier media file", found["Samples/S.WAV"]);
    for (const auto& entry : found)
        EXPECT_EQ(std::string::npos, entry.first.find(PRODUCT_KEPT_SUFFIX)) << entry.first;
    EXPECT_EQ(7u, found.size());
}

// A file an earlier run left under its kept name (cut off, or unable to
// delete it) is ours: it goes before the name is needed again.
TEST_F(CopyStageOverEarlier, AKeptFileLeftByAnEarlierRunGoesBeforeItsNameIsNeeded)
{
    WriteWholeFile((install / ("A.TXT" PRODUCT_KEPT_SUFFIX)).string(), "left by a run cut off");
    WriteWholeFile((install / (PRODUCT_UNINSTALL_EXE PRODUCT_KEPT_SUFFIX)).string(), "left by a run cut off");
    ASSERT_TRUE(Run());
    EXPECT_TRUE(prompts.asked.empty());
    std::map<std::string, std::string> found = Snapshot(install);
    EXPECT_EQ(Pattern(products[0].size, 1), found["A.TXT"]);
    for (const auto& entry : found)
        EXPECT_EQ(std::string::npos, entry.first.find(PRODUCT_KEPT_SUFFIX)) << entry.first;
    EXPECT_EQ(0, keptLeft.Count());
}

// The disk, with what stood under the uninstaller's name each time a file
// was put in its place.
class UninstallerWatch : public TestDisk {
public:
    bool Replace(const Str& from, const Str& to) override
    {
        if (std::string(to.CStr()).find(PRODUCT_UNINSTALL_EXE) != std::string::npos)
            seen.push_back(ReadWholeFile(HostPath(to).CStr()));
        return TestDisk::Replace(from, to);
    }
    std::vector<std::string> seen;
};

// The earlier uninstaller keeps its name until the new one takes it in one
// step, and the undo puts it back in one step too, before anything else.
TEST_F(CopyStageOverEarlier, TheUninstallersNameNeverStandsEmpty)
{
    UninstallerWatch watched;
    CopyStage stage(watched, prompts, progress);
    stage.KeepReplacedFiles();
    ASSERT_TRUE(stage.CopyUninstaller(Str(cd.string().c_str()), choices.installDir));
    EXPECT_EQ(Pattern(5000, 99), ReadWholeFile((install / PRODUCT_UNINSTALL_EXE).string()));
    EXPECT_EQ("the earlier uninstaller",
              ReadWholeFile((install / (PRODUCT_UNINSTALL_EXE PRODUCT_KEPT_SUFFIX)).string()));
    stage.UndoProductFiles(plan, choices, Str(cd.string().c_str()), 0);
    EXPECT_EQ((std::vector<std::string>{"the earlier uninstaller", Pattern(5000, 99)}), watched.seen);
    EXPECT_TRUE(Snapshot(install) == before) << testing::PrintToString(Snapshot(install));
}

TEST_F(CopyStageTest, AFreshInstallKeepsNothingAside)
{
    WriteWholeFile((install / "A.TXT").string(), "a file of that name");
    before = Snapshot(install);
    ASSERT_TRUE(Run());
    EXPECT_EQ(std::string::npos, logText.find(PRODUCT_KEPT_SUFFIX));
}

// A log line that does not go whole: the question names the log, the file
// of that line is not made yet, and Retry writes the whole line again where
// it began.
struct LogFaultCase {
    const char* name;
    int write;  // the log's write that goes half
    const char* notYetMade;  // the file of that line, below the install directory
    bool retry;
};

const LogFaultCase logFaultCases[] = {
    {"FirstLineThenCancel", 0, "A.TXT", false},
    {"SecondLineThenRetry", 1, "Sub/B.DAT", true},
    {"SecondLineThenCancel", 1, "Sub/B.DAT", false},
    {"MidiMappingsLineThenCancel", 3, nullptr, false},
};

void PrintTo(const LogFaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyStageLogFaults : public CopyStageTest, public testing::WithParamInterface<LogFaultCase> {};

TEST_P(CopyStageLogFaults, AskAboutTheLogBeforeTheItem)
{
    const LogFaultCase& c = GetParam();
    logFault = {Fault::ShortWrite, c.write};
    prompts.answers = {c.retry};
    bool madeBeforeTheQuestion = false;
    prompts.onAsk = [&] { madeBeforeTheQuestion = c.notYetMade != nullptr && fs::exists(install / c.notYetMade); };

    bool copied = Run();

    ASSERT_EQ(1u, prompts.asked.size());
    EXPECT_EQ(InstallProblem::ErrorWriting, prompts.asked[0].first);
    EXPECT_EQ(LogPath(), prompts.asked[0].second);
    EXPECT_FALSE(madeBeforeTheQuestion);
    ExpectInstalledOrUndone(c.retry, copied);
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyStageLogFaults, testing::ValuesIn(logFaultCases),
                         [](const testing::TestParamInfo<LogFaultCase>& info) { return info.param.name; });

namespace {

// A library of small files, each placed whole by one of the stage's
// workers, with files of several blocks and a packed one among them, which
// the stage copies itself in their turn. Every line carries its checksum.
class CopyStagePooled : public CopyStageTest {
protected:
    static constexpr int SmallFiles = 60;

    void SetUp() override
    {
        CopyStageTest::SetUp();
        if (HasFatalFailure())
            return;
        workers = 4;
        writeThrough = true;
        fs::create_directories(install / "Lib");
        before = Snapshot(install);
        std::string manifest;
        auto add = [&](const std::string& path, int packed, const std::string& bytes) {
            if (!packed)
                WriteWholeFile(MemberPath(cd.string(), path), bytes);
            char text[ChecksumTextLength + 1];
            FormatChecksum(UpdateChecksum(ChecksumStart, bytes.data(), bytes.size()), text);
            manifest += "FILE=" + path + "," + std::to_string(packed) + "," + text + "\r\n";
            paths.push_back(path);
            contents[path] = bytes;
        };
        fs::create_directories(cd / PRODUCT_DATA_DIR / "Lib");
        unsigned seed = 1;
        for (const Product& p : products) {
            std::string bytes = Pattern(p.size, seed++);
            if (std::string(p.path) == "Samples\\S.WAV")
                continue;
            if (std::string(p.path) == "Sub\\B.DAT") {
                // Between the small files, and one of exactly a block.
                for (int i = 0; i < SmallFiles; ++i) {
                    size_t size = i == 30 ? CopyBlockSize : static_cast<size_t>(i * 997 % 5000);
                    add(SmallPath(i), 0, Pattern(size, 100 + i));
                }
            }
            if (std::string(p.path) == "Sub\\C.BIN") {
                manifest += "FILE=Sub\\C.BIN,1,";
                char text[ChecksumTextLength + 1];
                FormatChecksum(UpdateChecksum(ChecksumStart, bytes.data(), bytes.size()), text);
                manifest += std::string(text) + "\r\n";
                paths.push_back(p.path);
                contents[p.path] = bytes;
                continue;
            }
            add(p.path, 0, bytes);
        }
        MemoryStream text(manifest.data(), static_cast<int>(manifest.size()));
        ASSERT_TRUE(library.Parse(text));
    }

    static std::string SmallPath(int i)
    {
        char name[32];
        snprintf(name, sizeof name, "Lib\\F%02d.SML", i);
        return name;
    }
    static std::string Relative(std::string path)
    {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    std::string FileLines() const
    {
        std::string text;
        for (const std::string& path : paths)
            text += "FILE=" + path + "\r\n";
        return text;
    }

    void ExpectLibraryInstalled()
    {
        std::map<std::string, std::string> found = Snapshot(install);
        EXPECT_EQ(before.size() + 1 + paths.size(), found.size());
        for (const std::string& path : paths)
            EXPECT_TRUE(found[Relative(path)] == contents[path]) << path;
        EXPECT_EQ(Pattern(5000, 99), found[PRODUCT_UNINSTALL_EXE]);
        EXPECT_EQ(logText, FileLines() + product::MidiMappingsLogLine + "\r\n");
    }

    // At a question, every file the stage has made stands in the log
    // already: the log is ahead of the workers.
    void CheckTheLogIsAhead()
    {
        std::string log = ReadWholeFile(LogPath());
        for (const std::string& path : paths) {
            if (fs::exists(install / Relative(path)) && log.find("FILE=" + path + "\r\n") == std::string::npos)
                logBehind.push_back(path);
        }
    }

    InstallPlan library;
    std::vector<std::string> paths;
    std::map<std::string, std::string> contents;
    std::vector<std::string> logBehind;
};

// The source of each small file is opened on a worker, never on the stage's
// own thread.
class ThreadRecordingDisk : public TestDisk {
public:
    std::unique_ptr<Stream> PlainFile(const Str& path) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            openedOn[path.CStr()].insert(std::this_thread::get_id());
        }
        return TestDisk::PlainFile(path);
    }
    std::map<std::string, std::set<std::thread::id>> openedOn;
    std::mutex lock;
};

TEST_F(CopyStagePooled, PlacesTheSmallFilesOnWorkersAndSeesToThemInOrder)
{
    ThreadRecordingDisk recording;
    CopyStage stage(recording, prompts, progress);
    stage.SetWorkers(workers);
    FileStream log(Str(dir.File("log").c_str()));
    ASSERT_TRUE(log.OpenWrite());
    ASSERT_TRUE(stage.CopyFiles(library, choices, Str(cd.string().c_str()), log));
    log.Close();
    logText = ReadWholeFile(dir.File("log"));
    ExpectLibraryInstalled();
    EXPECT_TRUE(prompts.asked.empty());
    // The window named every file once, in the order of the files.
    std::vector<std::string> named(progress.files.begin() + 1, progress.files.end());
    EXPECT_EQ(paths, named);
    std::set<std::thread::id> workerThreads;
    for (int i = 0; i < SmallFiles; ++i) {
        const std::set<std::thread::id>& on = recording.openedOn[CdPath(SmallPath(i).c_str())];
        ASSERT_EQ(1u, on.size()) << SmallPath(i);
        EXPECT_EQ(0u, on.count(std::this_thread::get_id())) << SmallPath(i) << " opened on the stage's thread";
        workerThreads.insert(*on.begin());
    }
    EXPECT_LE(workerThreads.size(), static_cast<size_t>(workers));
    // The files of several blocks are copied by the stage itself.
    EXPECT_EQ(1u, recording.openedOn[CdPath("A.TXT")].count(std::this_thread::get_id()));
}

// A fault in a file a worker placed: the question the stage's own loop
// asks about that file, in its turn, and on Retry the file copied again.
struct PooledFaultCase {
    const char* name;
    int file;  // the small file struck
    bool onInstallSide;
    Fault fault;
    InstallProblem problem;
    bool retry;
};

const PooledFaultCase pooledFaultCases[] = {
    {"ReadFailsThenRetry", 12, false, {Fault::ReadFails, 0}, InstallProblem::ErrorReading, true},
    {"ReadFailsThenCancel", 12, false, {Fault::ReadFails, 0}, InstallProblem::ErrorReading, false},
    {"EndsEarlyThenCancel", 40, false, {Fault::EndsEarly, 0}, InstallProblem::ErrorReading, false},
    {"BitFlippedThenRetry", 5, false, {Fault::FlipsBit, 0}, InstallProblem::ErrorReading, true},
    {"BitFlippedThenCancel", 59, false, {Fault::FlipsBit, 0}, InstallProblem::ErrorReading, false},
    {"ShortWriteThenRetry", 30, true, {Fault::ShortWrite, 0}, InstallProblem::ErrorWriting, true},
    {"ShortWriteThenCancel", 1, true, {Fault::ShortWrite, 0}, InstallProblem::ErrorWriting, false},
};

void PrintTo(const PooledFaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyStagePooledFaults : public CopyStagePooled, public testing::WithParamInterface<PooledFaultCase> {};

TEST_P(CopyStagePooledFaults, AskInTurnThenCompleteOrUndo)
{
    const PooledFaultCase& c = GetParam();
    std::string path = SmallPath(c.file);
    disk.faults[c.onInstallSide ? InstallPath(path.c_str()) : CdPath(path.c_str())] = c.fault;
    prompts.answers = {c.retry};
    std::string shownAtTheQuestion;
    prompts.onAsk = [&] {
        shownAtTheQuestion = progress.file;
        CheckTheLogIsAhead();
    };

    bool copied = Run(library);

    ASSERT_EQ(1u, prompts.asked.size());
    EXPECT_EQ(c.problem, prompts.asked[0].first);
    EXPECT_EQ(c.onInstallSide ? InstallPath(path.c_str()) : CdPath(path.c_str()), prompts.asked[0].second);
    EXPECT_EQ(path, shownAtTheQuestion);
    EXPECT_GE(progress.shownNow, 1);
    EXPECT_TRUE(logBehind.empty()) << testing::PrintToString(logBehind);
    EXPECT_EQ(c.retry, copied);
    if (c.retry)
        ExpectLibraryInstalled();
    else
        ExpectUndone();
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyStagePooledFaults, testing::ValuesIn(pooledFaultCases),
                         [](const testing::TestParamInfo<PooledFaultCase>& info) { return info.param.name; });

// Faults in two files, the later one in the list struck on a worker that
// may end first: the questions come in the order of the files.
TEST_F(CopyStagePooled, AsksInTheOrderOfTheFiles)
{
    disk.faults[CdPath(SmallPath(50).c_str())] = {Fault::ReadFails, 0};
    disk.faults[CdPath(SmallPath(3).c_str())] = {Fault::ReadFails, 0};
    // A source that is missing is asked about by the stage's own loop.
    fs::remove(MemberPath(cd.string(), SmallPath(20)));
    prompts.answers = {true, false};
    EXPECT_FALSE(Run(library));
    ASSERT_EQ(2u, prompts.asked.size());
    EXPECT_EQ(CdPath(SmallPath(3).c_str()), prompts.asked[0].second);
    EXPECT_EQ(InstallProblem::CannotOpen, prompts.asked[1].first);
    EXPECT_EQ(CdPath(SmallPath(20).c_str()), prompts.asked[1].second);
    ExpectUndone();
}

// Cancel while the workers place files: no question, nothing left, and
// nothing seen to after the file the Cancel came at.
TEST_F(CopyStagePooled, CancelWhileWorkersRunUndoesTheStage)
{
    for (int file : {0, 25, SmallFiles - 1}) {
        SCOPED_TRACE(SmallPath(file));
        progress.cancelFile = SmallPath(file);
        progress.cancelBlock = 1;
        progress.pressed = false;
        progress.files.clear();
        EXPECT_FALSE(Run(library));
        EXPECT_TRUE(prompts.asked.empty());
        ExpectUndone();
        ASSERT_FALSE(progress.files.empty());
        EXPECT_EQ(SmallPath(file), progress.files.back());
    }
}

// The log's write of a batch of lines does not go whole: the question
// names the log before any file of the batch is made.
class CopyStagePooledLogFault : public CopyStagePooled, public testing::WithParamInterface<bool> {};

TEST_P(CopyStagePooledLogFault, IsAskedBeforeTheFilesOfItsLinesAreMade)
{
    const bool retry = GetParam();
    // The log's writes: A.TXT's line, then the lines of the first small
    // files, in one write.
    logFault = {Fault::ShortWrite, 1};
    prompts.answers = {retry};
    bool madeBeforeTheQuestion = true;
    prompts.onAsk = [&] { madeBeforeTheQuestion = fs::exists(install / Relative(SmallPath(0))); };
    bool copied = Run(library);
    ASSERT_EQ(1u, prompts.asked.size());
    EXPECT_EQ(InstallProblem::ErrorWriting, prompts.asked[0].first);
    EXPECT_EQ(LogPath(), prompts.asked[0].second);
    EXPECT_FALSE(madeBeforeTheQuestion);
    EXPECT_EQ(retry, copied);
    if (retry)
        ExpectLibraryInstalled();
    else
        ExpectUndone();
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyStagePooledLogFault, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThenRetry" : "ThenCancel";
                         });

// Over an earlier installation of small files: each replaced one is kept
// aside, its kept name logged before it is moved, and a Cancel at a later
// file puts every one back.
TEST_F(CopyStagePooled, OverAnEarlierInstallationACancelPutsBackWhatWasReplaced)
{
    overEarlier = true;
    fs::create_directories(install / "Lib");
    WriteWholeFile((install / PRODUCT_UNINSTALL_EXE).string(), "the earlier uninstaller");
    for (int i : {2, 3, 17, 44})
        WriteWholeFile((install / Relative(SmallPath(i))).string(), "the earlier " + SmallPath(i));
    before = Snapshot(install);
    disk.faults[CdPath(SmallPath(52).c_str())] = {Fault::ReadFails, 0};
    prompts.answers = {false};
    prompts.onAsk = [&] { CheckTheLogIsAhead(); };

    EXPECT_FALSE(Run(library));

    EXPECT_TRUE(Snapshot(install) == before) << testing::PrintToString(Snapshot(install));
    EXPECT_TRUE(logBehind.empty()) << testing::PrintToString(logBehind);
    for (int i : {2, 3, 17, 44}) {
        std::string line = "FILE=" + SmallPath(i) + "\r\nFILE=" + SmallPath(i) + PRODUCT_KEPT_SUFFIX + "\r\n";
        EXPECT_NE(std::string::npos, logText.find(line)) << line;
    }
}

TEST_F(CopyStagePooled, OverAnEarlierInstallationASuccessLeavesNothingAside)
{
    overEarlier = true;
    fs::create_directories(install / "Lib");
    for (int i : {2, 3, 17, 44})
        WriteWholeFile((install / Relative(SmallPath(i))).string(), "the earlier " + SmallPath(i));
    ASSERT_TRUE(Run(library));
    std::map<std::string, std::string> found = Snapshot(install);
    for (const std::string& path : paths)
        EXPECT_TRUE(found[Relative(path)] == contents[path]) << path;
    for (const auto& entry : found)
        EXPECT_EQ(std::string::npos, entry.first.find(PRODUCT_KEPT_SUFFIX)) << entry.first;
}

}  // namespace
