// Bad input and faults through the real windows: a damaged archive on the
// CD, a disc whose reads fail, a log that cannot be created, a file held
// open during the uninstall, a damaged or tampered uninstall log, and a
// Setup killed in the middle of the copy. Each case looks at the disk and
// the registry afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>

#include "core/Product.h"
#include "streams/PackFormat.h"
#include "tests/e2e/FaultCd.h"
#include "tests/e2e/Install.h"
#include "release/pak/Archive.h"
#include "release/pak/ManifestStamp.h"
#include "system/Handles.h"

using namespace scenario;

namespace {

const char* const productKey = product::CompanyRegistryKey;
const char uninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex";

std::string Pseudorandom(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A plain archive taken apart and put together again, so that a case can
// damage one member or one directory entry precisely.
struct PakMember {
    PackEntry entry;
    std::string bytes;
};

std::string NameOf(const PackEntry& e)
{
    size_t n = 0;
    while (n < PackNameSize && e.name[n] != 0)
        ++n;
    return std::string(e.name, n);
}

bool SplitPak(const std::string& pak, std::vector<PakMember>& members)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pak.data());
    if (pak.size() < PackHeaderSize || !HasPackMagic(p))
        return false;
    PackHeader header = DecodePackHeader(p);
    if (header.dirOffset + static_cast<size_t>(header.count) * PackEntrySize > pak.size())
        return false;
    for (int i = 0; i < header.count; ++i) {
        PakMember m;
        m.entry = DecodePackEntry(p + header.dirOffset + i * PackEntrySize);
        if (m.entry.offset + static_cast<size_t>(m.entry.size) > pak.size())
            return false;
        m.bytes = pak.substr(m.entry.offset, m.entry.size);
        members.push_back(m);
    }
    return true;
}

std::string JoinPak(std::vector<PakMember> members)
{
    std::string data;
    for (PakMember& m : members) {
        m.entry.offset = static_cast<uint32_t>(PackHeaderSize + data.size());
        m.entry.size = static_cast<uint32_t>(m.bytes.size());
        data += m.bytes;
    }
    PackHeader header;
    header.count = static_cast<uint16_t>(members.size());
    header.dirOffset = static_cast<uint32_t>(PackHeaderSize + data.size());
    unsigned char raw[PackEntrySize];
    EncodePackHeader(header, raw);
    std::string pak(reinterpret_cast<char*>(raw), PackHeaderSize);
    pak += data;
    for (const PakMember& m : members) {
        EncodePackEntry(m.entry, raw);
        pak.append(reinterpret_cast<char*>(raw), PackEntrySize);
    }
    return pak;
}

// Where the directory entry of member name starts in pak; npos when absent.
size_t EntryAt(const std::string& pak, const std::string& name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pak.data());
    PackHeader header = DecodePackHeader(p);
    for (int i = 0; i < header.count; ++i) {
        size_t at = header.dirOffset + static_cast<size_t>(i) * PackEntrySize;
        if (NameOf(DecodePackEntry(p + at)) == name)
            return at;
    }
    return std::string::npos;
}

void StoreAt(std::string& pak, size_t at, uint32_t value)
{
    unsigned char raw[4];
    StoreU32(raw, value);
    pak.replace(at, 4, reinterpret_cast<char*>(raw), 4);
}

class Fault : public SampleCdTest {
protected:
    void SetUp() override
    {
        SampleCdTest::SetUp();
        if (Stopped())
            return;
        RemoveTree(ProgramsFolder() + "\\Brenlo Test");
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
        ASSERT_TRUE(WriteFile(outside.File("victim.txt"), "keep me"));
        ASSERT_TRUE(CreateDirectoryA(outside.File("empty").c_str(), nullptr));
        checkOutside = true;
    }
    void TearDown() override
    {
        // Whatever the case did, nothing beside the install directory moved.
        if (checkOutside) {
            EXPECT_EQ("keep me", ReadFile(outside.File("victim.txt")));
            EXPECT_TRUE(IsDirectory(outside.File("empty")));
        }
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\Brenlo Test");
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }

    std::string Dir() const { return target.File("Quorvex"); }
    std::string MenuDir() const { return ProgramsFolder() + "\\" + menu; }

    void ExpectNoInstallLeft()
    {
        EXPECT_FALSE(Exists(Dir())) << "files left: " << ListFiles(Dir()).size();
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry));
        EXPECT_FALSE(Exists(MenuDir()));
        EXPECT_FALSE(Exists(DesktopFolder() + "\\Quorvex.lnk"));
    }

    void InstallNothingOptional()
    {
        SetupRun run(cd.Path());
        ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
        run.Next();
        ASSERT_EQ(InstallSucceeded, AnswerFinalBox(run));
    }

    // Runs the installed uninstaller to its end (UninstallToTheEnd of the
    // shared steps).
    void UninstallToTheEnd(std::vector<std::wstring>& leftovers, int leftoverButton, DWORD deadlineMs)
    {
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        scenario::UninstallToTheEnd(run, leftovers, leftoverButton, deadlineMs);
    }

    bool WaitBatchGone() { return robot::WaitFor([] { return !Exists(BatchPath()); }, 30000); }

    // The copy stage's Retry/Cancel boxes, one for each answer, every one
    // with that text.
    void AnswerCopyBoxes(SetupRun& run, const std::string& text, std::initializer_list<int> answers)
    {
        for (int answer : answers) {
            robot::MessageBoxView box;
            ASSERT_TRUE(run.Box(box, 60000));
            EXPECT_EQ("Error", box.caption);
            EXPECT_EQ(text, box.text);
            EXPECT_EQ((std::vector<std::string>{"&Retry", "Cancel"}), box.buttons);
            robot::Answer(box, answer);
            robot::WaitGone(box.window);
        }
    }

    // Every file the log names is the sample product's file (or one the
    // case added, of added), byte for byte, and Uninstall.exe is the CD's
    // Setup.exe; the number of files.
    size_t ExpectInstalledAsShipped(const std::string& cdDir, const std::map<std::string, std::string>& added = {})
    {
        EXPECT_EQ(ReadFile(cdDir + "\\" PRODUCT_SETUP_EXE), ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
        std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
        size_t files = 0;
        for (size_t at = log.find("\r\nFILE="); at != std::string::npos; at = log.find("\r\nFILE=", at + 1)) {
            size_t start = at + 7;
            std::string path = log.substr(start, log.find("\r\n", start) - start);
            // Logged for the uninstaller, never copied.
            if ("FILE=" + path == product::MidiMappingsLogLine)
                continue;
            auto extra = added.find(path);
            std::string shipped = extra != added.end() ? extra->second : ReadFile(SampleProduct() + "\\" + path);
            EXPECT_FALSE(shipped.empty()) << path;
            EXPECT_TRUE(shipped == ReadFile(Dir() + "\\" + path)) << path << " differs from the product's";
            ++files;
        }
        return files;
    }

    std::string menu = "Brenlo Test\\Quorvex";
    ScratchDir target{"target"};
    ScratchDir outside{"outside"};
    bool checkOutside = false;
};

// --- The CD's archive damaged ----------------------------------------------

struct ArchiveCase {
    const char* name;
    // Damages the archive's bytes; false when the archive is not as expected.
    std::function<bool(std::string& pak)> damage;
    // The copy stage's box, before the member's data-directory path.
    const char* box;
};

// The member every case damages: the first packed file the install copies.
const char damagedMember[] = "QUORVEX.EXE";

const ArchiveCase archiveCases[] = {
    {"BadMagic",
     [](std::string& pak) {
         if (pak.compare(0, 6, "BRNPAK") != 0)
             return false;
         pak[5] = 'X';
         return true;
     },
     "Cannot open "},
    {"EntryPointingOutsideTheFile",
     [](std::string& pak) {
         size_t at = EntryAt(pak, damagedMember);
         if (at == std::string::npos)
             return false;
         StoreAt(pak, at + 16, static_cast<uint32_t>(pak.size() + 4096));
         return true;
     },
     "Cannot open "},
    {"MemberCutShort",
     [](std::string& pak) {
         size_t at = EntryAt(pak, damagedMember);
         if (at == std::string::npos)
             return false;
         uint32_t size = LoadU32(reinterpret_cast<const unsigned char*>(pak.data()) + at + 20);
         StoreAt(pak, at + 20, size / 2);
         return true;
     },
     "Error reading "},
    {"CompressedDataEndEarly",
     [](std::string& pak) {
         // Rebuilt with the member's last stored bytes gone and the members
         // after it moved up: the directory is consistent, the data is not.
         std::vector<PakMember> members;
         if (!SplitPak(pak, members))
             return false;
         for (PakMember& m : members) {
             if (NameOf(m.entry) == damagedMember && m.bytes.size() > 64) {
                 m.bytes.resize(m.bytes.size() - 24);
                 pak = JoinPak(members);
                 return true;
             }
         }
         return false;
     },
     "Error reading "},
};

void PrintTo(const ArchiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedArchive : public Fault, public ::testing::WithParamInterface<ArchiveCase> {};

// --- The disc itself failing: reads that give an error ----------------------

// The scenarios on the damaged-disc drive X: (tests/faultfs/fault-cd.sh),
// filled with the sample CD; Setup runs from its root.
class DiscFault : public Fault {
protected:
    void SetUp() override
    {
        std::string missing = FaultCd::Missing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        Fault::SetUp();
        if (Stopped())
            return;
        ASSERT_TRUE(disc.Fill());
    }
    void TearDown() override
    {
        // No rule and no held read outlives the scenario.
        if (!IsSkipped()) {
            EXPECT_TRUE(disc.Clear());
        }
        Fault::TearDown();
    }

    // Where the stored data of the disc archive's member lie.
    void MemberOnDisc(const std::string& name, uint32_t& offset, uint32_t& size)
    {
        ASSERT_TRUE(MemberData(ReadFile(disc.SourceFile(PRODUCT_PACK_NAME)), name, offset, size)) << name;
        ASSERT_GT(size, 2u) << name;
    }

    // The copy stage's box about a file of the disc.
    std::string CopyBox(const std::string& text, const std::string& file) const
    {
        return text + disc.Path() + "\\.\\" + file + "...";
    }

    FaultCd disc;
};

struct DiscCase {
    const char* name;
    // The installed file whose data the disc cannot read from their middle
    // to their end.
    const char* file;
    bool packed;
    Choice choice;
    // The copy stage's box, before the file's data-directory path.
    const char* box;
    // The damage covers the first 4 KiB of the member's stored data (or all
    // of them) instead,
    // just past the end of the member before it in the archive, which is
    // copied before it: that one's reads must stop at its own end.
    bool atStart = false;
};

constexpr Choice MpegOnly = {false, false, false, true};

// The member added to the disc's archive for the cases that need one of
// more than one buffer of stored data.
const char largeMember[] = "BIG.DAT";
constexpr size_t LargeMemberSize = 2 * 1024 * 1024;

const DiscCase discCases[] = {
    {"PlainFileInItsFirstBlock", "Test\\Images\\DAMIER.BMP", false, NothingOptional, "Error reading "},
    {"PlainFileAfterItsFirstBlocks", product::MpegClipFile, false, MpegOnly, "Error reading "},
    {"PackedMemberAfterItsFirstBuffer", largeMember, true, NothingOptional, "Error reading "},
    // A member whose stored data fit in the first 64 KiB is read whole when
    // it is opened, for the decoded length at its start.
    {"SmallPackedMember", product::EngineFile, true, NothingOptional, "Cannot open "},
    // The sample's archive holds the engine, the editor and the web page, in
    // that order; the web page is copied last.
    {"StartOfTheMemberAfterTheEditor", "QUORVEX.HTM", true, NothingOptional, "Cannot open ", true},
};

void PrintTo(const DiscCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedDisc : public DiscFault, public ::testing::WithParamInterface<DiscCase> {
protected:
    // Reads of the case's data fail from their middle to their end: a plain
    // file's own, or the member's stored bytes in Setup.pak.
    void Damage(const DiscCase& c)
    {
        if (!c.packed) {
            size_t size = ReadFile(disc.SourceFile(c.file)).size();
            ASSERT_GT(size, 2u) << c.file;
            ASSERT_TRUE(disc.Fail(c.file, size / 2, size - size / 2));
            return;
        }
        if (c.file == std::string(largeMember)) {
            std::string big = AddLargePackedMember(disc.Source(), LargeMemberSize);
            ASSERT_FALSE(big.empty());
            added[largeMember] = big;
        }
        uint32_t offset = 0;
        uint32_t size = 0;
        MemberOnDisc(c.file, offset, size);
        if (c.atStart) {
            ASSERT_TRUE(disc.Fail(PRODUCT_PACK_NAME, offset, size < 4096 ? size : 4096));
            return;
        }
        ASSERT_TRUE(disc.Fail(PRODUCT_PACK_NAME, offset + size / 2, size - size / 2));
    }

    std::map<std::string, std::string> added;
};

// --- One bit flipped on the CD, under a stamped manifest ------------------

struct FlipCase {
    const char* name;
    const char* file;  // the installed file whose data carry the flipped bit
    bool packed;
};

const FlipCase flipCases[] = {
    {"PackedMember", product::EngineFile, true},
    {"PlainFile", "Test\\Images\\DAMIER.BMP", false},
};

void PrintTo(const FlipCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlippedBit : public Fault, public ::testing::WithParamInterface<FlipCase> {
protected:
    // The CD's Setup.exe with the product's manifest stamped with every
    // file's checksum, as a release CD has it.
    void StampCd()
    {
        ScratchDir work("stamp");
        std::vector<ManifestProblem> problems;
        std::string error;
        ASSERT_TRUE(StampManifest(KIT_SOURCE_MANIFEST, SampleProduct(), work.File("manifest.txt"), problems, error))
            << error;
        ASSERT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems[0].message;
        std::string stamped = ReadFile(work.File("manifest.txt"));
        ASSERT_NE(std::string::npos, stamped.find("FILE=QUORVEX.EXE,1,"));
        ASSERT_TRUE(ReplaceManifest(cd.File(PRODUCT_SETUP_EXE), stamped));
    }
};

// --- The uninstall log damaged or tampered with ----------------------------

struct LogCase {
    const char* name;
    // Changes the log; victims are paths outside the install directory that
    // the changed log may name.
    std::function<std::string(const std::string& log, const std::string& dir, const std::string& outside)> change;
    // Whether every real entry of the log survives the change, so that the
    // uninstall removes everything without a leftover.
    bool entriesIntact;
};

// The entries that reach outside the install directory, every one aimed at
// a victim file of its own below outside (the relative ones from dir, the
// install directory C:\kit-e2e\target\Quorvex, whose grandparent is
// C:\kit-e2e).
std::vector<std::string> OutsideEntries(const std::string& outside)
{
    // The desktop shortcut's name climbs from the desktop folder to the root.
    std::string up;
    for (char ch : DesktopFolder())
        if (ch == '\\')
            up += "..\\";
    std::string drive = outside.substr(0, 2);
    std::string rooted = outside.substr(2);
    return {
        "FILE=" + outside + "\\v1.txt",
        "FILE=" + drive + rooted + "\\v2.txt",
        "FILE=" + drive + "..\\..\\outside\\v3.txt",
        "FILE=..\\..\\outside\\v4.txt",
        "FILE=" + rooted + "\\v5.txt",
        "FILE=../../outside/v6.txt",
        "FILE=Test\\..\\..\\..\\outside\\v7.txt",
        "FILE=...\\..\\outside\\v8.txt",
        "FILE=\\\\?\\" + outside + "\\v9.txt",
        "FILE=..\\..\\outside\\empty\\x.txt",
        "LINK=" + up + outside.substr(3) + "\\v10,0,1",
        "LINK=" + outside + "\\v11,0,0",
    };
}

const char* const victims[] = {"v1.txt", "v2.txt", "v3.txt", "v4.txt", "v5.txt", "v6.txt",
                               "v7.txt", "v8.txt", "v9.txt", "v10.lnk", "v11.lnk"};

const LogCase logCases[] = {
    {"CutInTheMiddleOfALine",
     [](const std::string& log, const std::string&, const std::string&) {
         size_t at = log.find("FILE=Test\\Sounds\\");
         return at == std::string::npos ? std::string() : log.substr(0, at + 12);
     },
     false},
    {"RandomBinaryAppended",
     [](const std::string& log, const std::string&, const std::string&) {
         return log + Pseudorandom(64 * 1024, 7);
     },
     true},
    {"NulBytes",
     [](const std::string& log, const std::string&, const std::string& outside) {
         std::string nul(1, '\0');
         return log + std::string(300, '\0') + "\r\nFILE=QUORVEX.HTM" + nul + "..\\..\\outside\\v4.txt\r\nFILE=" + nul +
                outside + "\\v1.txt\r\n" + nul + nul + "KEY=" + nul + "\r\n";
     },
     true},
    {"CarriageReturnsWithoutLineFeeds",
     [](const std::string& log, const std::string&, const std::string& outside) {
         return log + "FILE=Test\\Images\\DAMIER.BMP\rFILE=..\\..\\outside\\v4.txt\rFILE=" + outside +
                "\\v1.txt\r\r\rEXT=txt\r";
     },
     true},
    {"HundredThousandLines",
     [](const std::string& log, const std::string&, const std::string&) {
         std::string big = log;
         int lines = static_cast<int>(std::count(log.begin(), log.end(), '\n'));
         char line[64];
         for (int i = 0; i < 100000 - lines; ++i) {
             snprintf(line, sizeof line, "FILE=Ghost\\Sub%d\\G%06d.DAT\r\n", i % 8, i);
             big += line;
         }
         return big;
     },
     true},
    {"EntriesReachingOutside",
     [](const std::string& log, const std::string&, const std::string& outside) {
         std::string changed = log;
         for (const std::string& entry : OutsideEntries(outside))
             changed += entry + "\r\n";
         return changed;
     },
     true},
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedLog : public Fault, public ::testing::WithParamInterface<LogCase> {};

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

}  // namespace

TEST_P(DamagedArchive, CopyStageAsksThenCancelLeavesNothing)
{
    const ArchiveCase& c = GetParam();
    std::string pak = ReadFile(cd.File(PRODUCT_PACK_NAME));
    ASSERT_FALSE(pak.empty());
    ASSERT_TRUE(c.damage(pak)) << "the archive is not a plain archive with " << damagedMember;
    ASSERT_TRUE(WriteFile(cd.File(PRODUCT_PACK_NAME), pak));

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
    run.Next();
    // The same box again on Retry: the damage does not go away, and no
    // short file is passed off as the member.
    AnswerCopyBoxes(run, c.box + cd.Path() + "\\.\\" + damagedMember + "...", {IDRETRY, IDCANCEL});
    std::string caption;
    EXPECT_EQ(InstallAborted, AnswerFinalBox(run, &caption));
    EXPECT_EQ("Setup error", caption);
    ExpectNoInstallLeft();
    EXPECT_EQ(pak, ReadFile(cd.File(PRODUCT_PACK_NAME)));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedArchive, ::testing::ValuesIn(archiveCases), CaseName<ArchiveCase>);

TEST_P(DamagedDisc, ReadErrorAsksThenCancelLeavesNothing)
{
    const DiscCase& c = GetParam();
    Damage(c);
    SetupRun run(disc.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, c.choice));
    unsigned long failsBefore = disc.ReadStatus().fails;
    run.Next();
    // Retry while the disc still fails reads the file again from its start
    // and meets the same error: no short copy passes for the file.
    AnswerCopyBoxes(run, CopyBox(c.box, c.file), {IDRETRY, IDCANCEL});
    std::string caption;
    EXPECT_EQ(InstallAborted, AnswerFinalBox(run, &caption));
    EXPECT_EQ("Setup error", caption);
    ExpectNoInstallLeft();
    EXPECT_GE(disc.ReadStatus().fails, failsBefore + 2);
}

TEST_P(DamagedDisc, RetryOnceTheDiscReadsAgainInstallsEveryFileWhole)
{
    const DiscCase& c = GetParam();
    Damage(c);
    SetupRun run(disc.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, c.choice));
    run.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box, 60000));
    EXPECT_EQ(CopyBox(c.box, c.file), box.text);
    // The disc cleaned and put back.
    ASSERT_TRUE(disc.Clear());
    robot::Answer(box, IDRETRY);
    robot::WaitGone(box.window);
    EXPECT_EQ(InstallSucceeded, AnswerFinalBox(run));
    EXPECT_GT(ExpectInstalledAsShipped(disc.Path(), added), 20u);
    EXPECT_TRUE(Exists(Dir() + "\\" + c.file));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDisc, ::testing::ValuesIn(discCases), CaseName<DiscCase>);

TEST_F(FlippedBit, StampedManifestInstallsEveryFileChecked)
{
    StampCd();
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, Everything));
    run.Next();
    ASSERT_EQ(InstallSucceeded, AnswerFinalBox(run));
    EXPECT_GT(ExpectInstalledAsShipped(cd.Path()), 500u);
}

TEST_P(FlippedBit, AsksAsForAReadErrorThenCancelLeavesNothing)
{
    const FlipCase& c = GetParam();
    StampCd();
    // One bit in the middle of the file's bytes on the CD: of the member's
    // stored data in Setup.pak, or of the plain file itself.
    std::string damaged = c.packed ? cd.File(PRODUCT_PACK_NAME) : cd.File(c.file);
    std::string bytes = ReadFile(damaged);
    size_t at = bytes.size() / 2;
    if (c.packed) {
        uint32_t offset = 0;
        uint32_t size = 0;
        ASSERT_TRUE(MemberData(bytes, c.file, offset, size));
        at = offset + size / 2;
    }
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x08);
    ASSERT_TRUE(WriteFile(damaged, bytes));

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
    run.Next();
    // Retry reads the same damage again.
    AnswerCopyBoxes(run, "Error reading " + cd.Path() + "\\.\\" + c.file + "...", {IDRETRY, IDCANCEL});
    std::string caption;
    EXPECT_EQ(InstallAborted, AnswerFinalBox(run, &caption));
    EXPECT_EQ("Setup error", caption);
    ExpectNoInstallLeft();
    EXPECT_EQ(bytes, ReadFile(damaged));
}

INSTANTIATE_TEST_SUITE_P(Cases, FlippedBit, ::testing::ValuesIn(flipCases), CaseName<FlipCase>);

TEST_F(Fault, RetryAfterTheArchiveIsRepairedCopiesTheMemberWhole)
{
    // A read error is not the end: once the disc reads again (here: the
    // archive put back whole), Retry copies the member from its start.
    std::string good = ReadFile(cd.File(PRODUCT_PACK_NAME));
    std::string pak = good;
    const ArchiveCase* cut = nullptr;
    for (const ArchiveCase& c : archiveCases) {
        if (std::string(c.name) == "CompressedDataEndEarly")
            cut = &c;
    }
    ASSERT_NE(nullptr, cut);
    ASSERT_TRUE(cut->damage(pak));
    ASSERT_TRUE(WriteFile(cd.File(PRODUCT_PACK_NAME), pak));

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
    run.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box, 60000));
    EXPECT_EQ(0u, box.text.find("Error reading ")) << box.text;
    ASSERT_TRUE(WriteFile(cd.File(PRODUCT_PACK_NAME), good));
    robot::Answer(box, IDRETRY);
    robot::WaitGone(box.window);
    std::string caption;
    EXPECT_EQ(0u, AnswerFinalBox(run, &caption).find("Installation completed with success."));
    EXPECT_EQ(ReadFile(SampleProduct() + "\\" + damagedMember), ReadFile(Dir() + "\\" + damagedMember));
}

TEST_F(Fault, LogThatCannotBeCreated)
{
    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
    ASSERT_TRUE(IsDirectory(Dir()));
    // The wizard made the directory on its page. Neither the read-only
    // attribute on a directory nor one on the file stops the program here
    // (Windows ignores the first for file creation; Wine maps the second to
    // Unix permissions, which do not bind root), but a directory of the
    // log's name makes every open for writing fail.
    const std::string blocker = Dir() + "\\" PRODUCT_UNINSTALL_LOG;
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    run.Next();
    // The log is a file like the others: its "Cannot create" box, where
    // Retry asks again and Cancel ends the install.
    for (int answer : {IDRETRY, IDCANCEL}) {
        robot::MessageBoxView box;
        ASSERT_TRUE(run.Box(box));
        EXPECT_EQ("Error", box.caption);
        EXPECT_EQ("Cannot create " + blocker + "...", box.text);
        EXPECT_EQ((std::vector<std::string>{"&Retry", "Cancel"}), box.buttons);
        robot::Answer(box, answer);
        robot::WaitGone(box.window);
    }
    std::string caption;
    EXPECT_EQ(InstallAborted, AnswerFinalBox(run, &caption));
    EXPECT_EQ("Setup error", caption);
    // Only the blocker is left of the directory; nothing was copied.
    EXPECT_TRUE(ListFiles(Dir()).empty());
    EXPECT_FALSE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
    EXPECT_FALSE(Exists(Dir() + "\\Test"));
    ASSERT_TRUE(RemoveDirectoryA(blocker.c_str()));
    ASSERT_TRUE(RemoveDirectoryA(Dir().c_str()));
    ExpectNoInstallLeft();
}

TEST_F(Fault, FileHeldOpenDuringUninstallGetsTheBoxThenTheNextStart)
{
    InstallNothingOptional();
    const std::string held = Dir() + "\\QUORVEX.HTM";
    const std::string log = Dir() + "\\" PRODUCT_UNINSTALL_LOG;
    const std::string original = ReadFile(held);
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(ReadFile(SampleProduct() + "\\QUORVEX.HTM"), original);
    std::vector<std::string> installed = ListFiles(Dir());
    ASSERT_GT(installed.size(), 20u);

    // Owned, so that a check that fails on the way never leaves the file
    // held for the scenarios after this one.
    KernelHandle handle(
        CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    {
        SetupRun run(Dir(), PRODUCT_UNINSTALL_EXE);
        ConfirmUninstallWithYes(run);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(CannotDelete(held), run.AnswerBox(IDRETRY));
        EXPECT_EQ(CannotDelete(held), run.AnswerBox(IDCANCEL));
        ASSERT_NE(nullptr, run.Page("Uninstall"));
        ASSERT_TRUE(robot::WaitFor([&] { return robot::Enabled(run.Button(QuitButtonId)); }, 60000));
        // A file the log names is never offered as the user's.
        EXPECT_EQ(nullptr, robot::FindTopWindow("Unknown files", run.Pid()));
        EXPECT_EQ("Some files were in use. Restart your computer to finish the uninstallation...",
                  robot::Text(run.Control(IDC_STEP_NOTE)));
        robot::Click(run.Button(QuitButtonId));
        DWORD code = 99;
        ASSERT_TRUE(run.WaitExit(code));
    }
    EXPECT_TRUE(WaitBatchGone());
    // The rest is gone: the other files, the registry, the shortcuts. The
    // held file and the log that names it are the next start's, in that
    // order, before the folder.
    EXPECT_EQ((std::vector<std::string>{"QUORVEX.HTM", PRODUCT_UNINSTALL_LOG}), ListFiles(Dir()));
    std::string pending = PendingRemovals();
    size_t heldAt = pending.find("\\??\\" + held + "||");
    size_t logAt = pending.find("\\??\\" + log + "||");
    size_t dirAt = pending.find("\\??\\" + Dir() + "||");
    EXPECT_NE(std::string::npos, heldAt) << pending;
    EXPECT_LT(heldAt, logAt) << pending;
    EXPECT_NE(std::string::npos, dirAt) << pending;
    EXPECT_LT(logAt, dirAt) << pending;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallEntry));
    EXPECT_FALSE(Exists(MenuDir()));
    EXPECT_FALSE(Exists(DesktopFolder() + "\\Quorvex.lnk"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "EDI_auto_file"));

    ASSERT_TRUE(CloseHandle(handle.Release()));
    EXPECT_EQ(original, ReadFile(held));
    // What the next start would do (power_cut_e2e restarts the prefix).
    ASSERT_TRUE(DeleteFileA(held.c_str()));
    ASSERT_TRUE(DeleteFileA(log.c_str()));
    ASSERT_TRUE(RemoveDirectoryA(Dir().c_str()));
}

TEST_P(DamagedLog, TouchesNothingOutsideAndEnds)
{
    const LogCase& c = GetParam();
    InstallNothingOptional();
    for (const char* victim : victims)
        ASSERT_TRUE(WriteFile(outside.File(victim), victim));
    const std::string logPath = Dir() + "\\" PRODUCT_UNINSTALL_LOG;
    const std::string log = ReadFile(logPath);
    ASSERT_EQ(0u, log.find("; Brenlo Setup LOG file"));
    std::string changed = c.change(log, Dir(), outside.Path());
    ASSERT_FALSE(changed.empty()) << "the log is not as the case expects";
    ASSERT_TRUE(WriteFile(logPath, changed));
    std::vector<std::string> installed = ListFiles(Dir());
    const std::string txtClass = RegistryValue(HKEY_CLASSES_ROOT, ".txt", "");

    std::vector<std::wstring> leftovers;
    UninstallToTheEnd(leftovers, IDOK, 300000);
    EXPECT_TRUE(WaitBatchGone());

    for (const char* victim : victims)
        EXPECT_EQ(victim, ReadFile(outside.File(victim))) << victim;
    EXPECT_EQ(txtClass, RegistryValue(HKEY_CLASSES_ROOT, ".txt", ""));
    if (c.entriesIntact) {
        EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " leftovers";
        ExpectNoInstallLeft();
        return;
    }
    // What the cut took away is left to the leftover dialog: every file
    // after the cut is listed and removed; the directories and values that
    // only the lost lines named may stay.
    size_t expected = 0;
    for (const std::string& f : installed) {
        if (f.compare(0, 12, "Test\\Sounds\\") == 0 || f.compare(0, 12, "Test\\Scenes\\") == 0 ||
            f == "QUORVEX.HTM")
            ++expected;
    }
    EXPECT_GT(expected, 5u);
    EXPECT_EQ(expected, leftovers.size());
    EXPECT_TRUE(ListFiles(Dir()).empty());
    EXPECT_FALSE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
    EXPECT_FALSE(Exists(logPath));
    RemoveTree(Dir());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedLog, ::testing::ValuesIn(logCases), CaseName<LogCase>);

TEST_F(DiscFault, ReadsOfAMemberNeverReachTheNextOne)
{
    // The web page's stored bytes are held: the first read that meets them
    // waits. It must be the web page's own, once every file before it, the
    // editor (the member just before it in the archive) included, is
    // copied whole: a read of the editor that ran on into its neighbour
    // would fail there on a disc that cannot read those bytes.
    uint32_t offset = 0;
    uint32_t size = 0;
    MemberOnDisc("QUORVEX.HTM", offset, size);
    SetupRun run(disc.Path());
    ASSERT_TRUE(WizardToSummary(run, Dir(), menu, NothingOptional));
    ASSERT_TRUE(disc.Hold(PRODUCT_PACK_NAME, offset, size));
    unsigned long holds = disc.ReadStatus().holds;
    run.Next();
    ASSERT_TRUE(disc.WaitHeld(holds, 60000));
    std::string log = ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG);
    EXPECT_EQ("FILE=QUORVEX.HTM\r\n", log.substr(log.rfind("\r\nFILE=") + 2)) << "held in an earlier file's copy";
    EXPECT_TRUE(ReadFile(SampleProduct() + "\\" + product::EditorFile) ==
                ReadFile(Dir() + "\\" + product::EditorFile))
        << "the editor is not whole";
    ASSERT_TRUE(disc.Release());
    EXPECT_EQ(InstallSucceeded, AnswerFinalBox(run));
    EXPECT_GT(ExpectInstalledAsShipped(disc.Path()), 20u);
}

TEST_F(DiscFault, SetupKilledDuringTheCopyThenInstalledAgain)
{
    // A member of a few MB added to the disc's archive and to the embedded
    // manifest; Setup is killed while its copy waits for a read in the
    // member's middle.
    std::string big = AddLargePackedMember(disc.Source(), 4 * 1024 * 1024);
    ASSERT_FALSE(big.empty());
    uint32_t offset = 0;
    uint32_t size = 0;
    MemberOnDisc("BIG.DAT", offset, size);
    ASSERT_TRUE(disc.Hold(PRODUCT_PACK_NAME, offset + size / 2, size - size / 2));

    {
        SetupRun first(disc.Path());
        ASSERT_TRUE(WizardToSummary(first, Dir(), menu, NothingOptional));
        unsigned long holds = disc.ReadStatus().holds;
        first.Next();
        ASSERT_TRUE(disc.WaitHeld(holds, 60000));
        ASSERT_TRUE(first.Process().Kill()) << "the killed Setup did not end";
    }
    // The killed program's last read goes on and finds it gone.
    ASSERT_TRUE(disc.Clear());
    ASSERT_TRUE(IsDirectory(Dir()));
    ASSERT_TRUE(Exists(Dir() + "\\" PRODUCT_UNINSTALL_EXE));
    // Killed in the member's copy: what it left of the file is its start.
    std::string partial = ReadFile(Dir() + "\\BIG.DAT");
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), big.size());
    EXPECT_TRUE(big.compare(0, partial.size(), partial) == 0) << "BIG.DAT is not the start of the member";
    std::cout << "left by the killed Setup: " << ListFiles(Dir()).size() << " files, BIG.DAT " << partial.size()
              << " of " << big.size() << " bytes\n";
    partial.clear();

    // Again into the same directory, which the wizard finds there.
    SetupRun second(disc.Path());
    ASSERT_TRUE(WizardToInstallDir(second));
    second.Type(IDC_FOLDER_TEXT, Dir());
    second.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(second.Box(box));
    EXPECT_EQ(0u, box.text.find(Dir())) << box.text;
    EXPECT_EQ(Dir().size(), box.text.find(" already exist.")) << box.text;
    EXPECT_EQ(box.text.size() - 22, box.text.rfind(" Install here anyway ?")) << box.text;
    robot::Answer(box, IDYES);
    robot::WaitGone(box.window);
    ASSERT_EQ(PageKind::MenuFolder, KindOf(second.Page()));
    second.Type(IDC_FOLDER_TEXT, menu);
    second.Next();
    ASSERT_EQ(PageKind::Components, KindOf(second.Page()));
    ChooseComponents(second, NothingOptional);
    ASSERT_EQ(PageKind::Summary, KindOf(second.Page()));
    second.Next();
    ASSERT_EQ(InstallSucceeded, AnswerFinalBox(second));
    EXPECT_TRUE(ReadFile(Dir() + "\\BIG.DAT") == big);
    EXPECT_EQ(ReadFile(SampleProduct() + "\\QUORVEX.EXE"), ReadFile(Dir() + "\\QUORVEX.EXE"));
    EXPECT_NE(std::string::npos, ReadFile(Dir() + "\\" PRODUCT_UNINSTALL_LOG).find("\r\nFILE=BIG.DAT\r\n"));

    // Its uninstall removes everything, the killed run's files included.
    std::vector<std::wstring> leftovers;
    UninstallToTheEnd(leftovers, IDOK, robot::DefaultTimeoutMs);
    EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " leftovers";
    EXPECT_TRUE(robot::WaitFor([&] { return !Exists(Dir()) && !Exists(BatchPath()); }, 30000))
        << "left in the install directory: " << ListFiles(Dir()).size() << " files";
    ExpectNoInstallLeft();
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\Brenlo Test"));
}
