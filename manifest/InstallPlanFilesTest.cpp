// The measuring of source files, against real files in a temporary setup
// directory. The parser joins paths with backslashes; on Windows they reach
// the files as they are, on the host through HostPath.
#include "manifest/InstallPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "tests/support/TempDir.h"
#include "tools/sample/SampleProduct.h"

namespace {

constexpr float MB = 9.5367431640625e-07f;

std::string U16(unsigned v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A plain archive laid out by hand: header, member data, directory.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string data, directory;
    uint32_t offset = 12;
    for (const auto& m : members) {
        std::string name = m.first.substr(0, 16);
        name.resize(16, '\0');
        directory += name + U32(offset) + U32(static_cast<uint32_t>(m.second.size())) + U32(0);
        data += m.second;
        offset += static_cast<uint32_t>(m.second.size());
    }
    return "BRNPAK" + U16(static_cast<unsigned>(members.size())) + U32(offset) + data + directory;
}

void PutFile(const std::filesystem::path& root, const std::string& manifestPath, const std::string& bytes)
{
    std::filesystem::path p = SamplePath(root, manifestPath);
    std::filesystem::create_directories(p.parent_path());
    WriteWholeFile(p.string(), bytes);
}

Str StrOf(const std::filesystem::path& p)
{
    return Str(p.string().c_str());
}

bool Parse(InstallPlan& plan, const std::string& text, const std::filesystem::path& setupDir)
{
    MemoryStream source(text.data(), static_cast<int>(text.size()));
    return plan.Parse(source, StrOf(setupDir));
}

// One FILE line of the fixture: what lies on disk, what lies in the archive,
// and where its size must go.
struct Source {
    const char* path;
    int packed;
    int diskBytes;    // -1: no plain file
    int memberBytes;  // -1: no archive member
    Component component;
    int counted;  // bytes the line must add
};

const Source sources[] = {
    // Packed files count the archive's stored size, not a plain file of the
    // same name.
    {"QUORVEX.EXE", 1, 99999, 1000, Engine, 1000},
    {"Editor.exe", 1, -1, 700, Editor, 700},
    {"Test\\Images\\DAMIER.BMP", 0, 300, -1, Editor, 300},
    {"TEST.TXT", 0, 11, -1, Editor, 11},
    {"Samples\\Sounds\\A.WAV", 0, 5000, -1, MediaFiles, 5000},
    {"Samples\\Gone.wav", 0, -1, -1, MediaFiles, 0},
    {"Database\\QUORVEX.DMO", 0, 4000, -1, RealTimeClip, 4000},
    // Plain files count the file on disk, not a member of the same name.
    {"Database\\X.EDI", 0, 321, 5, ExampleDatabase, 321},
    {"QUORVEX.MPG", 0, 9000, -1, MpegClip, 9000},
    {"QUORVEX.HTM", 1, -1, 55, Common, 55},
    {"README.TXT", 0, 20, -1, Common, 20},
    {"NOTPACKED.BIN", 2, 77, -1, Common, 0},
};

class Measuring : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::pair<std::string, std::string>> members;
        for (const Source& s : sources) {
            if (s.diskBytes >= 0)
                PutFile(dir.Path(), s.path, std::string(static_cast<size_t>(s.diskBytes), 'd'));
            if (s.memberBytes >= 0)
                members.push_back({s.path, std::string(static_cast<size_t>(s.memberBytes), 'm')});
            manifest += std::string("FILE=") + s.path + "," + std::to_string(s.packed) + "\r\n";
        }
        WriteWholeFile(dir.File("Setup.pak"), Archive(members));
    }

    TempDir dir;
    std::string manifest;
};

TEST_F(Measuring, SizesGoToTheirComponents)
{
    const int setupBytes = 2048;
    WriteWholeFile(dir.File("Setup.exe"), std::string(setupBytes, 's'));
    InstallPlan plan;
    ASSERT_TRUE(Parse(plan, manifest, dir.Path()));

    float expected[ComponentCount] = {};
    for (const Source& s : sources)
        expected[s.component] += static_cast<float>(s.counted);
    expected[Common] += setupBytes;
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_FLOAT_EQ(plan.componentSizes[c], expected[c] * MB) << "component " << c;

    // Entries stay in the plan whether or not their source could be measured.
    ASSERT_EQ(plan.files.Count(), static_cast<int>(std::size(sources)));
    EXPECT_STREQ(plan.files[5].path.CStr(), "Samples\\Gone.wav");
    EXPECT_EQ(plan.files[11].packed, 2);

    std::vector<std::string> dirs;
    for (int i = 0; i < plan.directories.Count(); ++i)
        dirs.push_back(plan.directories[i].CStr());
    EXPECT_EQ(dirs, (std::vector<std::string>{"Test\\Images", "Samples\\Sounds", "Samples", "Database", "MIDI mappings"}));
}

TEST_F(Measuring, SecondParseAddsItsSizes)
{
    InstallPlan once, twice;
    ASSERT_TRUE(Parse(once, manifest, dir.Path()));
    ASSERT_TRUE(Parse(twice, manifest, dir.Path()));
    ASSERT_TRUE(Parse(twice, manifest, dir.Path()));
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_FLOAT_EQ(twice.componentSizes[c], 2 * once.componentSizes[c]) << "component " << c;
    EXPECT_GT(once.componentSizes[Editor], 0.0f);
    EXPECT_EQ(twice.files.Count(), 2 * once.files.Count());
}

TEST_F(Measuring, UninstallerWithoutSetupProgramOrArchiveCountsPlainFilesOnly)
{
    std::filesystem::remove(dir.File("Setup.pak"));
    InstallPlan plan;
    ASSERT_TRUE(Parse(plan, manifest, dir.Path()));

    float expected[ComponentCount] = {};
    for (const Source& s : sources)
        if (s.packed == 0)
            expected[s.component] += static_cast<float>(s.counted);
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_FLOAT_EQ(plan.componentSizes[c], expected[c] * MB) << "component " << c;
    EXPECT_EQ(plan.componentSizes[Engine], 0.0f);
}

TEST_F(Measuring, DamagedArchiveCountsPackedFilesAsNothing)
{
    WriteWholeFile(dir.File("Setup.pak"), "BRNPA");
    InstallPlan plan;
    ASSERT_TRUE(Parse(plan, manifest, dir.Path()));
    EXPECT_EQ(plan.componentSizes[Engine], 0.0f);
    EXPECT_FLOAT_EQ(plan.componentSizes[Editor], (300.0f + 11.0f) * MB);
}

TEST_F(Measuring, EmptySourceCountsOnlyTheSetupProgram)
{
    WriteWholeFile(dir.File("Setup.exe"), std::string(3000, 's'));
    InstallPlan plan;
    ASSERT_TRUE(Parse(plan, "", dir.Path()));
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_FLOAT_EQ(plan.componentSizes[c], c == Common ? 3000 * MB : 0.0f) << "component " << c;
    ASSERT_EQ(plan.directories.Count(), 1);
    EXPECT_STREQ(plan.directories[0].CStr(), "MIDI mappings");
}

uint64_t BytesBelow(const std::filesystem::path& root)
{
    uint64_t sum = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            sum += entry.file_size();
    return sum;
}

// The sample product, with an archive whose members are the first halves of
// the packed files, so that stored sizes differ from the files' own.
class SampleProductPlan : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(WriteSampleProduct(dir.Path(), SampleOptions(), error)) << error;
        root = dir.Path() / "files";
        std::vector<std::pair<std::string, std::string>> members;
        for (const SampleFile& f : SampleFiles())
            if (f.packed) {
                std::string bytes = ReadWholeFile(SamplePath(root, f.path).string());
                members.push_back({f.path, bytes.substr(0, bytes.size() / 2)});
                stored[f.path] = bytes.size() / 2;
            }
        WriteWholeFile((root / "Setup.pak").string(), Archive(members));
        WriteWholeFile((root / "Setup.exe").string(), std::string(4096, 'x'));

        FileStream source(StrOf(dir.Path() / "manifest.txt"));
        ASSERT_TRUE(plan.Parse(source, StrOf(root)));
    }

    TempDir dir;
    std::filesystem::path root;
    std::map<std::string, uint64_t> stored;
    InstallPlan plan;
};

TEST_F(SampleProductPlan, SizesEqualTheMeasuredFiles)
{
    uint64_t clip = std::filesystem::file_size(root / "Database" / "QUORVEX.DMO");
    uint64_t expected[ComponentCount] = {
        stored["QUORVEX.EXE"],
        stored["Editor.exe"] + BytesBelow(root / "Test"),
        BytesBelow(root / "Samples"),
        BytesBelow(root / "Database") - clip,
        clip,
        std::filesystem::file_size(root / "QUORVEX.MPG"),
        stored["QUORVEX.HTM"] + 4096,
    };
    for (int c = 0; c < ComponentCount; ++c) {
        EXPECT_GT(expected[c], 0u);
        EXPECT_FLOAT_EQ(plan.componentSizes[c], static_cast<float>(expected[c]) * MB) << "component " << c;
    }
}

TEST_F(SampleProductPlan, DirectoriesInFirstSeenOrderWithMidiMappingsLast)
{
    ASSERT_EQ(plan.directories.Count(), 18);
    EXPECT_STREQ(plan.directories[17].CStr(), "MIDI mappings");
    std::vector<std::string> firstSeen;
    std::set<std::string> seen;
    for (int i = 0; i < plan.files.Count(); ++i) {
        std::string path = plan.files[i].path.CStr();
        size_t slash = path.rfind('\\');
        if (slash != std::string::npos && seen.insert(path.substr(0, slash)).second)
            firstSeen.push_back(path.substr(0, slash));
    }
    std::vector<std::string> dirs;
    for (int i = 0; i < 17; ++i)
        dirs.push_back(plan.directories[i].CStr());
    EXPECT_EQ(dirs, firstSeen);
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), std::string("Database")), 1);
}

TEST_F(SampleProductPlan, RecordsHaveTheProductsShape)
{
    EXPECT_EQ(plan.files.Count(), 521);
    EXPECT_EQ(plan.keys.Count(), 27);
    EXPECT_EQ(plan.extensions.Count(), 8);
    ASSERT_EQ(plan.links.Count(), 7);
    std::set<std::string> packed;
    for (int i = 0; i < plan.files.Count(); ++i)
        if (plan.files[i].packed != 0)
            packed.insert(plan.files[i].path.CStr());
    EXPECT_EQ(packed, (std::set<std::string>{"QUORVEX.EXE", "Editor.exe", "QUORVEX.HTM"}));
    EXPECT_STREQ(plan.keys[0].CStr(), "PATH");
    EXPECT_STREQ(plan.keys[26].CStr(), "VIDEO");
    EXPECT_STREQ(plan.links[5].name.CStr(), "www.example.com");
    EXPECT_STREQ(plan.links[5].target.CStr(), "QUORVEX.HTM");
    EXPECT_TRUE(plan.links[6].desktop);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(plan.links[i].desktop) << i;
    EXPECT_STREQ(plan.extensions[2].iconFile.CStr(), "Uninstall.exe");
    EXPECT_TRUE(plan.extensions[2].opener.IsEmpty());
    EXPECT_STREQ(plan.extensions[0].iconFile.CStr(), "Editor.exe");
}

// With every optional component off, the copy step's rules keep the two
// programs, the Test files and the web page, and the shortcut step's rules
// keep five links.
TEST_F(SampleProductPlan, EveryOptionalComponentOffLeavesTheRequiredShape)
{
    auto starts = [](const Str& s, const char* prefix) {
        return s.Left(static_cast<int>(strlen(prefix))).EqualsNoCase(Str(prefix));
    };
    std::vector<std::string> kept;
    for (int i = 0; i < plan.files.Count(); ++i) {
        const Str& p = plan.files[i].path;
        if (starts(p, "Samples") || p == "Database\\QUORVEX.DMO" || p == "QUORVEX.MPG" || starts(p, "Database"))
            continue;
        kept.push_back(p.CStr());
    }
    ASSERT_EQ(kept.size(), 22u);
    EXPECT_EQ(kept[0], "QUORVEX.EXE");
    EXPECT_EQ(kept[1], "Editor.exe");
    for (size_t i = 2; i < 21; ++i)
        EXPECT_EQ(kept[i].compare(0, 5, "Test\\"), 0) << kept[i];
    EXPECT_EQ(kept[21], "QUORVEX.HTM");

    std::vector<std::string> links;
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& l = plan.links[i];
        if ((l.target == "QUORVEX.EXE" && !l.arguments.IsEmpty()) || l.target == "QUORVEX.MPG")
            continue;
        links.push_back(l.name.CStr());
    }
    EXPECT_EQ(links, (std::vector<std::string>{"Quorvex Editor", "Quorvex Engine", "Uninstall Quorvex",
                                               "www.example.com", "Quorvex"}));
}

}  // namespace
