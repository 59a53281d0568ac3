/*
 * Checks the generated sample product both in memory, through the manifest, licence and content
 * functions, and on disk, through trees that WriteSampleProduct puts into temporary directories.
 * The helpers split and check CR LF text, decode little-endian numbers and load a whole tree for
 * comparison. The expected counts and size ranges are written out as numbers, so a deliberate
 * change to the product has to change them here too.
 */
#include "tools/sample/SampleProduct.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/TempDir.h"

namespace {

// The CR LF that ends the text adds no empty last line, while empty lines in between are kept:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". A tail without CR LF becomes the last line.
std::vector<std::string> SplitCrlf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// The end is tested first, so an empty text fails. The loop then refuses a CR or LF without its
// partner: "a\nb\r\n" ends well but fails at index 1.
bool EndsEveryLineWithCrlf(const std::string& text)
{
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
    }
    return true;
}

// Goes from the highest byte down: 36 04 00 00 gives 0x436, which is 1078. The cast keeps a byte
// from 0x80 up from being sign-extended over the higher bits. The caller must make sure that at +
// 3 lies inside b.
uint32_t Le32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Keys are relative to root and use forward slashes, so trees from different temporary directories
// can be compared. Directories get no entry of their own.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[std::filesystem::relative(entry.path(), root).generic_string()] = ReadWholeFile(entry.path().string());
    return tree;
}

TEST(SampleProduct, ManifestAndLicenceEqualTheCommittedFiles)
{
    // The path is joined by literal concatenation, so the macro must expand to a string literal. A
    // change to either text needs the committed copy changed with it.
    EXPECT_EQ(ReadWholeFile(KIT_SAMPLE_PRODUCT_DIR "/manifest.txt"), SampleManifest());
    EXPECT_EQ(ReadWholeFile(KIT_SAMPLE_PRODUCT_DIR "/licence.txt"), SampleLicence());

    TempDir dir;
    std::string error;
    // The files on disk are compared as well, because a text-mode write on Windows would turn CR
    // LF into CR CR LF although the strings are right.
    ASSERT_TRUE(WriteSampleProduct(dir.Path(), SampleOptions(), error)) << error;
    EXPECT_EQ(ReadWholeFile(dir.File("manifest.txt")), ReadWholeFile(KIT_SAMPLE_PRODUCT_DIR "/manifest.txt"));
    EXPECT_EQ(ReadWholeFile(dir.File("licence.txt")), ReadWholeFile(KIT_SAMPLE_PRODUCT_DIR "/licence.txt"));
}

TEST(SampleProduct, TwoRunsWriteTheSameBytes)
{
    TempDir a, b;
    std::string error;
    ASSERT_TRUE(WriteSampleProduct(a.Path(), SampleOptions(), error)) << error;
    ASSERT_TRUE(WriteSampleProduct(b.Path(), SampleOptions(), error)) << error;
    std::map<std::string, std::string> treeA = ReadTree(a.Path()), treeB = ReadTree(b.Path());
    // The two extra entries are manifest.txt and licence.txt, beside the product files below
    // files/.
    EXPECT_EQ(treeA.size(), SampleFiles().size() + 2);
    EXPECT_TRUE(treeA == treeB);
}

TEST(SampleProduct, ManifestHasTheRecordsInOrder)
{
    std::string manifest = SampleManifest();
    EXPECT_TRUE(EndsEveryLineWithCrlf(manifest));
    std::vector<std::string> lines = SplitCrlf(manifest);
    std::map<std::string, int> counts;
    std::string order;
    for (const std::string& line : lines) {
        // Without "=" the whole line becomes the keyword, which then shows up as an extra entry in
        // counts.
        std::string keyword = line.substr(0, line.find('='));
        ++counts[keyword];
        // A run of records with the same first letter adds that letter once, so FILE, FILE, KEY
        // gives "FK". A FILE after the KEY records would add a second F and break the comparison
        // with "FKEL".
        if (order.empty() || order.back() != keyword[0])
            order += keyword[0];
    }
    EXPECT_EQ(counts["FILE"], 521);
    EXPECT_EQ(counts["KEY"], 27);
    EXPECT_EQ(counts["EXT"], 8);
    EXPECT_EQ(counts["LINK"], 7);
    // The lookups above insert their four keywords if absent, so a size of 4 means that no other
    // keyword occurs.
    EXPECT_EQ(counts.size(), 4u);
    EXPECT_EQ(order, "FKEL");
    // LINK records come last and there are seven, so this is the sixth of them.
    EXPECT_EQ(lines[lines.size() - 2], "LINK=www.example.com,,,QUORVEX.HTM,,,0");
}

TEST(SampleProduct, FilesHaveTheProductsShape)
{
    struct Group {
        std::string prefix;
        int files;
        int directories;
    };
    // The groups hold 19 + 317 + 181 = 517 of the 521 files. The other four lie at the top: the
    // three packed ones and QUORVEX.MPG.
    std::vector<Group> groups = {{"Test\\", 19, 3}, {"Samples\\", 317, 6}, {"Database", 181, 8}};
    std::set<std::string> packed;
    for (const Group& g : groups) {
        int files = 0;
        std::set<std::string> parents;
        for (const SampleFile& f : SampleFiles())
            if (f.path.compare(0, g.prefix.size(), g.prefix) == 0) {
                ++files;
                // Only directories that hold a file directly are counted: "Database\\QUORVEX.DMO"
                // adds "Database", but a directory with nothing except subdirectories adds
                // nothing.
                parents.insert(f.path.substr(0, f.path.rfind('\\')));
            }
        EXPECT_EQ(files, g.files) << g.prefix;
        EXPECT_EQ(static_cast<int>(parents.size()), g.directories) << g.prefix;
    }
    std::set<std::string> paths;
    for (const SampleFile& f : SampleFiles()) {
        paths.insert(f.path);
        if (f.packed)
            packed.insert(f.path);
    }
    // The set drops repeated paths, so equal sizes mean that no path is listed twice.
    EXPECT_EQ(paths.size(), SampleFiles().size());
    EXPECT_EQ(packed, (std::set<std::string>{"QUORVEX.EXE", "Editor.exe", "QUORVEX.HTM"}));
    for (const char* must : {"Database\\QUORVEX.DMO", "Database\\Database.kyb", "QUORVEX.MPG"})
        EXPECT_EQ(paths.count(must), 1u) << must;
}

TEST(SampleProduct, LicenceHasTheResourcesFormat)
{
    std::string licence = SampleLicence();
    EXPECT_TRUE(EndsEveryLineWithCrlf(licence));
    std::vector<std::string> lines = SplitCrlf(licence);
    // Empty lines count towards the 33, since SplitCrlf keeps them.
    EXPECT_EQ(lines.size(), 33u);
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 866u);
    EXPECT_GE(licence.size(), 3500u);
    EXPECT_LE(licence.size(), 4600u);
    // Besides CR and LF only printable ASCII passes, so a tab fails as well.
    for (unsigned char c : licence)
        EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
}

TEST(SampleProduct, RealTimeVideoMapNamesTheClip)
{
    for (const SampleFile& f : SampleFiles()) {
        if (f.kind != SampleKind::Keyboard)
            continue;
        // The CR LF on both sides makes this match a whole line, not the tail of a longer key or
        // the start of a longer name.
        bool namesClip = SampleContent(f, 1, 1).find("\r\nClip=QUORVEX.DMO\r\n") != std::string::npos;
        EXPECT_EQ(namesClip, f.path == "Database\\Database.kyb") << f.path;
    }
}

// Each format's own length fields agree with the bytes written.
TEST(SampleProduct, ContentsAreWellFormed)
{
    std::map<std::string, int> seen;
    for (const SampleFile& f : SampleFiles()) {
        std::string b = SampleContent(f, 1, 1);
        std::string ext = f.path.substr(f.path.rfind('.') + 1);
        // Upper case puts Database.kyb under KYB and Editor.exe under EXE, whatever the spelling
        // in the path.
        for (char& c : ext)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // There is one entry fewer than there are values of SampleKind, because Picture and
        // Texture are both BMP.
        ++seen[ext];
        // Must stop the test on failure: substr(8, 8) below throws on contents shorter than 8
        // bytes.
        ASSERT_GE(b.size(), 16u) << f.path;
        if (ext == "BMP") {
            EXPECT_EQ(b.substr(0, 2), "BM") << f.path;
            EXPECT_EQ(Le32(b, 2), b.size()) << f.path;
            // Offset 10 holds the start of the pixel data, which must leave at least one byte
            // after it.
            EXPECT_LT(Le32(b, 10), b.size()) << f.path;
        } else if (ext == "WAV") {
            EXPECT_EQ(b.substr(0, 4) + b.substr(8, 8), "RIFFWAVEfmt ") << f.path;
            // The RIFF length leaves out its own 8-byte header. The samples follow 12 bytes of
            // RIFF header, 24 of format chunk and 8 of data header, hence the 44 below.
            EXPECT_EQ(Le32(b, 4), b.size() - 8) << f.path;
            EXPECT_EQ(Le32(b, 40), b.size() - 44) << f.path;
        } else if (ext == "PAL") {
            EXPECT_EQ(b.substr(0, 4) + b.substr(8, 8), "RIFFPAL data") << f.path;
            // 12 bytes of RIFF header, 8 of chunk header, 4 for version and count, and 256 entries
            // of 4 bytes make 1048.
            EXPECT_EQ(b.size(), 1048u) << f.path;
        } else if (ext == "MID") {
            EXPECT_EQ(b.substr(0, 4), "MThd") << f.path;
            // MIDI lengths are big-endian, so Le32 does not fit. The track length lies at 18,
            // after the 14-byte header chunk and the track's tag, and the sum holds only when a
            // single track fills the rest.
            uint32_t track = (static_cast<unsigned char>(b[18]) << 24) | (static_cast<unsigned char>(b[19]) << 16) |
                             (static_cast<unsigned char>(b[20]) << 8) | static_cast<unsigned char>(b[21]);
            EXPECT_EQ(track + 22, b.size()) << f.path;
        } else if (ext == "MPG") {
            // The length 4 is needed because the literal starts with a zero byte, which would
            // otherwise end the string at once.
            EXPECT_EQ(b.substr(0, 4), std::string("\0\0\x01\xBA", 4));
            EXPECT_EQ(b.substr(b.size() - 4), std::string("\0\0\x01\xB9", 4));
        } else if (ext == "M3D" || ext == "SET" || ext == "KYB" || ext == "TXT" || ext == "HTM") {
            EXPECT_TRUE(EndsEveryLineWithCrlf(b)) << f.path;
        }
    }
    // Every format of the product was looked at.
    EXPECT_EQ(seen.size(), 15u);
}

TEST(SampleProduct, SizeSettingScalesTheProduct)
{
    // Counts below files/ only, so the manifest and licence do not add to the size.
    auto total = [](const std::filesystem::path& root) {
        uint64_t sum = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "files"))
            if (entry.is_regular_file())
                sum += entry.file_size();
        return sum;
    };
    TempDir small, large;
    std::string error;
    SampleOptions options;
    ASSERT_TRUE(WriteSampleProduct(small.Path(), options, error)) << error;
    options.sizeMb = 24;
    ASSERT_TRUE(WriteSampleProduct(large.Path(), options, error)) << error;
    uint64_t defaultTotal = total(small.Path()), largeTotal = total(large.Path());
    EXPECT_GE(defaultTotal, 3u << 20);
    EXPECT_LE(defaultTotal, 12u << 20);
    // The wanted 24 MB may be missed by 4 either way, as fixed-size formats do not stretch.
    EXPECT_GE(largeTotal, 20u << 20);
    EXPECT_LE(largeTotal, 28u << 20);
    // The size setting must leave the manifest unchanged.
    EXPECT_EQ(ReadWholeFile(large.File("manifest.txt")), SampleManifest());
}

TEST(SampleProduct, StandInsAreCopiedAsTheProgramsAndMissingOnesFail)
{
    TempDir dir;
    WriteWholeFile(dir.File("engine.bin"), "engine bytes");
    WriteWholeFile(dir.File("editor.bin"), "editor bytes");
    SampleOptions options;
    options.engine = dir.File("engine.bin");
    options.editor = dir.File("editor.bin");
    std::string error;
    ASSERT_TRUE(WriteSampleProduct(dir.Path() / "out", options, error)) << error;
    EXPECT_EQ(ReadWholeFile((dir.Path() / "out" / "files" / "QUORVEX.EXE").string()), "engine bytes");
    EXPECT_EQ(ReadWholeFile((dir.Path() / "out" / "files" / "Editor.exe").string()), "editor bytes");

    // The engine path stays valid, so the failure has to come from the editor, and the error must
    // name its file.
    options.editor = dir.File("missing.bin");
    EXPECT_FALSE(WriteSampleProduct(dir.Path() / "out2", options, error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
}

}  // namespace
