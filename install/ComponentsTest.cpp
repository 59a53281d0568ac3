// The component rules and the measuring of what each size group needs,
// against real files in a temporary setup directory and archives built by
// the archive tool.
#include "install/Components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Product.h"
#include "install/TestDisk.h"
#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "system/PathRules.h"
#include "tests/support/TempDir.h"
#include "release/pak/Archive.h"
#include "tools/sample/SampleProduct.h"

namespace {

namespace fs = std::filesystem;

bool Parse(InstallPlan& plan, const std::string& text)
{
    MemoryStream source(text.data(), static_cast<int>(text.size()));
    return plan.Parse(source);
}

// Text that compresses well, so that a member's stored size is far from
// its decoded length.
std::string Compressible(size_t size)
{
    std::string bytes;
    while (bytes.size() < size)
        bytes += "Quorvex measures what the copy writes. ";
    bytes.resize(size);
    return bytes;
}

// One FILE line of the fixture: what lies on disk beside Setup, what lies
// in the archive, and what the line must count.
struct Source {
    const char* path;
    int packed;
    int diskBytes;    // -1: no plain file
    int memberBytes;  // -1: no archive member
    Component component;
    int counted;
};

const Source sources[] = {
    // Packed files count the decoded length of their member, not a plain
    // file of the same name and not the member's stored size.
    {"QUORVEX.EXE", 1, 99999, 100000, Engine, 100000},
    {"Editor.exe", 1, -1, 70000, Editor, 70000},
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
    // The copy refuses any other packed flag: nothing to count.
    {"NOTPACKED.BIN", 2, 77, -1, Common, 0},
};

class Measuring : public testing::Test {
protected:
    void SetUp() override
    {
        fs::path members = dir.Path() / "members";
        std::vector<std::string> names;
        std::string manifest;
        for (const Source& s : sources) {
            if (s.diskBytes >= 0)
                Put(dir.Path(), s.path, std::string(static_cast<size_t>(s.diskBytes), 'd'));
            if (s.memberBytes >= 0) {
                Put(members, s.path, Compressible(static_cast<size_t>(s.memberBytes)));
                names.push_back(s.path);
            }
            manifest += std::string("FILE=") + s.path + "," + std::to_string(s.packed) + "\r\n";
        }
        BuildOptions options;
        options.sourceDir = members.string();
        options.threads = 1;
        std::string error;
        ASSERT_TRUE(BuildArchive(dir.File(PRODUCT_PACK_NAME), names, options, error)) << error;
        ASSERT_TRUE(Parse(plan, manifest));
    }

    static void Put(const fs::path& root, const std::string& manifestPath, const std::string& bytes)
    {
        fs::path p = MemberPath(root.string(), manifestPath);
        fs::create_directories(p.parent_path());
        WriteWholeFile(p.string(), bytes);
    }

    InstallOptions Measure()
    {
        InstallOptions options;
        options.componentSizes[Engine] = 12345;  // replaced, not added to
        MeasureComponentSizes(plan, Str(dir.Path().string().c_str()), disk, options);
        return options;
    }

    TempDir dir;
    InstallPlan plan;
    TestDisk disk;
};

TEST_F(Measuring, SizesGoToTheirComponents)
{
    const int setupBytes = 2048;
    WriteWholeFile(dir.File(PRODUCT_SETUP_EXE), std::string(setupBytes, 's'));
    InstallOptions options = Measure();

    int64_t expected[ComponentCount] = {};
    for (const Source& s : sources)
        expected[s.component] += s.counted;
    expected[Common] += setupBytes;
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_EQ(options.componentSizes[c], expected[c]) << "component " << c;
}

TEST_F(Measuring, PackedFilesCountTheirDecodedLengthNotTheirStoredSize)
{
    std::vector<MemberInfo> members;
    std::string error;
    ASSERT_TRUE(ListArchive(dir.File(PRODUCT_PACK_NAME), members, error)) << error;
    std::map<std::string, MemberInfo> byName;
    for (const MemberInfo& m : members)
        byName[m.name] = m;
    // The fixture is only a test of this when the two differ widely.
    ASSERT_LT(byName["QUORVEX.EXE"].storedSize * 4, byName["QUORVEX.EXE"].originalSize);

    InstallOptions options = Measure();
    EXPECT_EQ(options.componentSizes[Engine], static_cast<int64_t>(byName["QUORVEX.EXE"].originalSize));
    EXPECT_EQ(options.componentSizes[Engine], 100000);
}

TEST_F(Measuring, WithoutTheArchiveOrSetupProgramOnlyPlainFilesCount)
{
    fs::remove(dir.File(PRODUCT_PACK_NAME));
    InstallOptions options = Measure();
    int64_t expected[ComponentCount] = {};
    for (const Source& s : sources)
        if (s.packed == 0)
            expected[s.component] += s.counted;
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_EQ(options.componentSizes[c], expected[c]) << "component " << c;
    EXPECT_EQ(options.componentSizes[Engine], 0);
}

TEST_F(Measuring, DamagedArchiveCountsPackedFilesAsNothing)
{
    WriteWholeFile(dir.File(PRODUCT_PACK_NAME), "BRNPA");
    InstallOptions options = Measure();
    EXPECT_EQ(options.componentSizes[Engine], 0);
    EXPECT_EQ(options.componentSizes[Editor], 300 + 11);
}

TEST(MeasuringNothing, EmptyPlanCountsOnlyTheSetupProgram)
{
    TempDir dir;
    WriteWholeFile(dir.File(PRODUCT_SETUP_EXE), std::string(3000, 's'));
    InstallPlan plan;
    ASSERT_TRUE(Parse(plan, ""));
    TestDisk disk;
    InstallOptions options;
    MeasureComponentSizes(plan, Str(dir.Path().string().c_str()), disk, options);
    for (int c = 0; c < ComponentCount; ++c)
        EXPECT_EQ(options.componentSizes[c], c == Common ? 3000 : 0) << "component " << c;
}

TEST(Components, TotalIsCommonPlusTheSelectedComponents)
{
    InstallOptions options;
    const int64_t sizes[ComponentCount] = {1500, 2250, 100000, 10000, 20000, 30000, 125};
    std::copy(std::begin(sizes), std::end(sizes), options.componentSizes);
    EXPECT_EQ(SelectedTotal(options), 125 + 1500 + 2250 + 10000 + 20000 + 30000);
    const unsigned char none[6] = {1, 1, 0, 0, 0, 0};
    std::copy(std::begin(none), std::end(none), options.selected);
    EXPECT_EQ(SelectedTotal(options), 125 + 1500 + 2250);
    options.selected[MediaFiles] = 1;
    EXPECT_EQ(SelectedTotal(options), 125 + 1500 + 2250 + 100000);
    // Beyond what 32 bits hold.
    options.componentSizes[MediaFiles] = int64_t(5) << 30;
    EXPECT_EQ(SelectedTotal(options), 125 + 1500 + 2250 + (int64_t(5) << 30));
}

TEST(Components, RulesForEachChoice)
{
    const struct {
        const char* path;
        unsigned leftOutBy;  // bits of the components whose absence leaves it out
    } cases[] = {
        {"QUORVEX.EXE", 0},
        {"Editor.exe", 0},
        {"Test\\Scenes\\A.EDI", 0},
        {"QUORVEX.HTM", 0},
        {"Samples\\Sounds\\A.WAV", 1u << MediaFiles},
        {"samples\\x", 1u << MediaFiles},
        {"Database\\X.EDI", 1u << ExampleDatabase},
        {"QUORVEX.MPG", 1u << MpegClip},
        {"Samples\\QUORVEX.MPG", 1u << MediaFiles},
        // The clip lies in the database folder: it goes with the database too.
        {"Database\\QUORVEX.DMO", (1u << RealTimeClip) | (1u << ExampleDatabase)},
    };
    for (const auto& c : cases) {
        for (int off = Engine; off < Common; ++off) {
            InstallOptions options;
            for (unsigned char& chosen : options.selected)
                chosen = 1;
            options.selected[off] = 0;
            EXPECT_EQ(SkipsFile(options, Str(c.path)), (c.leftOutBy >> off & 1) != 0) << c.path << " without " << off;
        }
    }
    InstallOptions noDatabase;
    noDatabase.selected[ExampleDatabase] = 0;
    EXPECT_TRUE(SkipsDirectory(noDatabase, Str("Database\\Scenes")));
    EXPECT_FALSE(SkipsDirectory(noDatabase, Str("Test\\Scenes")));
    InstallOptions noMedia;
    EXPECT_TRUE(SkipsDirectory(noMedia, Str("Samples\\Sounds")));
    EXPECT_FALSE(SkipsDirectory(noMedia, Str("Database")));
}

// With every optional component off, the rules keep the two programs, the
// Test files and the web page of the sample product, and five links.
TEST(Components, EveryOptionalComponentOffLeavesTheRequiredShape)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleProduct(dir.Path(), SampleOptions(), error)) << error;
    FileStream source(Str((dir.Path() / "manifest.txt").string().c_str()));
    InstallPlan plan;
    ASSERT_TRUE(plan.Parse(source));
    InstallOptions options;
    const unsigned char required[6] = {1, 1, 0, 0, 0, 0};
    std::copy(std::begin(required), std::end(required), options.selected);

    std::vector<std::string> kept;
    for (int i = 0; i < plan.files.Count(); ++i)
        if (!SkipsFile(options, plan.files[i].path))
            kept.push_back(plan.files[i].path.CStr());
    ASSERT_EQ(kept.size(), 22u);
    EXPECT_EQ(kept[0], "QUORVEX.EXE");
    EXPECT_EQ(kept[1], "Editor.exe");
    for (size_t i = 2; i < 21; ++i)
        EXPECT_EQ(kept[i].compare(0, 5, "Test\\"), 0) << kept[i];
    EXPECT_EQ(kept[21], "QUORVEX.HTM");

    std::vector<std::string> links;
    for (int i = 0; i < plan.links.Count(); ++i)
        if (!SkipsLink(options, plan.links[i]))
            links.push_back(plan.links[i].name.CStr());
    EXPECT_EQ(links, (std::vector<std::string>{"Quorvex Editor", "Quorvex Engine", "Uninstall Quorvex",
                                               "www.example.com", "Quorvex"}));

    std::vector<std::string> directories;
    for (int i = 0; i < plan.directories.Count(); ++i)
        if (!SkipsDirectory(options, plan.directories[i]))
            directories.push_back(plan.directories[i].CStr());
    for (const std::string& d : directories)
        EXPECT_EQ(d.rfind("Samples", 0) == 0 || d.rfind("Database", 0) == 0, false) << d;
    EXPECT_EQ(directories.back(), product::MidiMappingsFolder);
}

}  // namespace

// A later run over the installation keeps each file aside under its name
// and ".kept" before it replaces it: the longest of those names is what
// must fit, so that no run over a folder accepted once fails its rename.
TEST(Components, TheInstallPathLengthCountsTheNameAFileIsKeptAsideUnder)
{
    InstallPlan plan;
    ASSERT_TRUE(Parse(plan, "FILE=Database\\A file of forty characters or so.dat\r\n"));
    const int kept = static_cast<int>(strlen("\\Database\\A file of forty characters or so.dat" PRODUCT_KEPT_SUFFIX));
    const std::string fits = "C:\\" + std::string(static_cast<size_t>(MaxPathLength - kept - 3), 'q');
    EXPECT_EQ(0, InstallPathExcess(plan, Str(fits.c_str())));
    // Up to five characters more, the file itself would fit still.
    for (int more = 1; more <= 5; ++more) {
        SCOPED_TRACE(more);
        const std::string longer = fits + std::string(static_cast<size_t>(more), 'q');
        EXPECT_EQ(more, InstallPathExcess(plan, Str(longer.c_str())));
    }
}
