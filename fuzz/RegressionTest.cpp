/*
 * Replays the fuzz targets' stored inputs without a fuzzer, first as they stand and then with
 * repeatable pseudo-random edits; a check passes when it returns an empty string. Those checks
 * compare the readers with models, so further tests hold the models to hand-built inputs whose
 * results can be worked out on paper. The last group drives PackReader directly on tiny archives
 * in memory. Entry and Header build the archives' little-endian records, and Data lends a string's
 * bytes to the checks and models.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/DynArray.h"
#include "fuzz/FuzzChecks.h"
#include "streams/MemoryStream.h"
#include "streams/PackReader.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Check = std::function<std::string(const std::string& bytes)>;

// Takes ints so that values such as 0xFF need no cast at the call. Zero bytes are kept, since
// push_back does not stop at NUL.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The pointer borrows from s, so the string must outlive its use and stay unchanged meanwhile.
const unsigned char* Data(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Every committed input of one target: its seed corpus and the inputs that
// once broke it.
std::vector<fs::path> InputsOf(const std::string& target)
{
    std::vector<fs::path> inputs;
    for (const char* folder : {"corpus", "regressions"}) {
        fs::path dir = fs::path(KIT_FUZZ_DIR) / folder / target;
        // directory_iterator would throw on a folder that does not exist; a target without one of
        // the two simply adds nothing.
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    }
    // Directory order is unspecified. The mutation test carries one generator state from input to
    // input, so sorting is what gives each file the same edits on every run over the same set.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

struct TargetCase {
    const char* target;
    // Seeds that the corpus must hold at least, so that a lost folder shows.
    size_t minimumInputs;
    Check check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the target's name for the
// parameter instead of a dump of its bytes.
void PrintTo(const TargetCase& c, std::ostream* out)
{
    *out << c.target;
}

// Holds no state of its own; both TEST_P bodies run once for each TargetCase.
class CommittedInputs : public testing::TestWithParam<TargetCase> {};

TEST_P(CommittedInputs, HoldEveryInvariant)
{
    const TargetCase& c = GetParam();
    std::vector<fs::path> inputs = InputsOf(c.target);
    // The count covers both folders together. Too few inputs end the test here, before a short
    // list could pass as a success.
    ASSERT_GE(inputs.size(), c.minimumInputs) << "inputs of " << c.target;
    for (const fs::path& path : inputs)
        EXPECT_EQ(c.check(ReadWholeFile(path.string())), "") << path;
}

// Without clang the committed inputs still get a few deterministic
// mutations each: flipped bytes, cuts and insertions.
TEST_P(CommittedInputs, HoldEveryInvariantWhenMutated)
{
    const TargetCase& c = GetParam();
    // The state must not be zero, because the shifts and XORs below would then yield zero forever.
    // It is local, so each target starts from the same point.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Drops the low 16 bits and uses the higher ones for the draws.
        return static_cast<size_t>(state >> 16);
    };
    for (const fs::path& path : InputsOf(c.target)) {
        std::string original = ReadWholeFile(path.string());
        for (int k = 0; k < 24; ++k) {
            // Every round starts again from the stored input, so edits add up within a round (one
            // to four) but not across the 24 rounds.
            std::string bytes = original;
            int edits = 1 + static_cast<int>(next() % 4);
            for (int e = 0; e < edits; ++e) {
                // An empty string has no position to draw, and the remainder by zero would be
                // undefined. Otherwise at is below the size, so an insertion lands before an
                // existing byte.
                size_t at = bytes.empty() ? 0 : next() % bytes.size();
                switch (next() % 3) {
                case 0:
                    if (!bytes.empty())
                        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (next() % 8)));
                    break;
                case 1:
                    // Since at is below the size, a cut removes at least the last byte; at 0
                    // empties the input, and later edits in the round must cope with that.
                    bytes.resize(at);
                    break;
                default:
                    bytes.insert(at, 1, static_cast<char>(next()));
                    break;
                }
            }
            EXPECT_EQ(c.check(bytes), "") << path << " mutation " << k;
        }
    }
}

// The last lambda makes the target's name the test name suffix, which works because the names hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Targets, CommittedInputs,
    testing::Values(
        TargetCase{"fuzz_decoder", 8, [](const std::string& b) { return CheckDecoder(Data(b), b.size()); }},
        TargetCase{"fuzz_pack", 6, [](const std::string& b) { return CheckPack(Data(b), b.size()); }},
        TargetCase{"fuzz_manifest", 4, [](const std::string& b) { return CheckManifest(Data(b), b.size()); }},
        TargetCase{"fuzz_readline", 5, [](const std::string& b) { return CheckReadLine(Data(b), b.size()); }}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.target); });

// The models are what the readers are compared with, so they are held to
// the format's own small cases here.

struct DecodeCase {
    const char* what;
    std::string input;
    // The output expected up to the point of damage, so it can be non-empty even when whole is
    // false.
    std::string bytes;
    bool whole;
};

// Flag bits are read from the lowest up, 1 for a literal and 0 for a two-byte match. In "longest
// match" the bytes 0x00 0xF0 mean distance 0 + 1 and length 15 + 3, so one literal and 18 copies
// give 19 bytes. In "match past the length" a literal and three copies would make 4, so the output
// stops at 3 and is not whole.
TEST(ModelDecode, FollowsTheFormat)
{
    const DecodeCase cases[] = {
        {"empty member", Bytes({0, 0, 0, 0}), "", true},
        {"eight literals", Bytes({8, 0, 0, 0, 0xFF}) + "abcdefgh", "abcdefgh", true},
        {"group cut after one literal", Bytes({1, 0, 0, 0, 0x01, 'z'}), "z", true},
        {"match of its own output", Bytes({4, 0, 0, 0, 0x01, 'a', 0x00, 0x00}), "aaaa", true},
        {"longest match", Bytes({19, 0, 0, 0, 0x01, 'q', 0x00, 0xF0}), std::string(19, 'q'), true},
        {"match before the start", Bytes({3, 0, 0, 0, 0x00, 0x00, 0x00}), "", false},
        {"input short of the length", Bytes({5, 0, 0, 0, 0x03, 'a', 'b'}), "ab", false},
        {"input left over", Bytes({1, 0, 0, 0, 0x01, 'a', 'b'}), "a", false},
        {"match past the length", Bytes({3, 0, 0, 0, 0x01, 'a', 0x00, 0x00}), "aaa", false},
        {"match cut after lo", Bytes({4, 0, 0, 0, 0x01, 'a', 0x00}), "a", false},
    };
    for (const DecodeCase& c : cases) {
        ModelDecoding model = ModelDecode(Data(c.input), c.input.size());
        EXPECT_EQ(std::string(model.bytes.begin(), model.bytes.end()), c.bytes) << c.what;
        EXPECT_EQ(model.whole, c.whole) << c.what;
    }
}

TEST(ModelDecode, ReachesBackTheWholeWindow)
{
    // 4,096 literals, then a match with distance 4,096 copying the first.
    std::string input = Bytes({0x03, 0x10, 0, 0});
    // The letters repeat every 23 bytes, and 4,096 is no multiple of 23, so a distance that is off
    // by one copies different letters and fails the comparison.
    std::string literals;
    for (int i = 0; i < 4096; ++i)
        literals.push_back(static_cast<char>('A' + i % 23));
    // Each 0xFF flag byte announces eight literals, which makes 512 full groups and leaves the
    // match to open a new one.
    for (int i = 0; i < 4096; i += 8)
        input += Bytes({0xFF}) + literals.substr(static_cast<size_t>(i), 8);
    // Flag 0x00 starts a match. Its low byte 0xFF and the low half of 0x0F give 0xFFF + 1 = 4,096
    // as distance; the high half 0 gives length 3. The total of 4,099 is the 0x1003 in the length
    // field.
    input += Bytes({0x00, 0xFF, 0x0F});
    ModelDecoding model = ModelDecode(Data(input), input.size());
    ASSERT_TRUE(model.whole);
    EXPECT_EQ(std::string(model.bytes.begin(), model.bytes.end()), literals + literals.substr(0, 3));
}

struct LineCase {
    const char* what;
    std::string input;
    std::vector<ModelLine> lines;
};

// Each expected line lists text, stored and consumed. For "a\0b\n" the text ends at the NUL, yet 3
// bytes are stored and 4 consumed with the LF. The 3,000-byte line splits at 2,047, leaving 953,
// and neither part consumes a line end.
TEST(ModelLines, FollowsTheLineRule)
{
    const LineCase cases[] = {
        {"CR LF and a last line", "ab\r\ncd", {{"ab", 2, 4}, {"cd", 2, 2}}},
        {"CR not before LF", "ab\rx\n", {{"ab\rx", 4, 5}}},
        {"empty lines", "\n\r\n", {{"", 0, 1}, {"", 0, 2}}},
        {"NUL inside", std::string("a\0b\n", 4), {{"a", 3, 4}}},
        {"long line", std::string(3000, 'x'), {{std::string(2047, 'x'), 2047, 2047}, {std::string(953, 'x'), 953, 953}}},
        {"nothing", "", {}},
    };
    for (const LineCase& c : cases) {
        std::vector<ModelLine> lines = ModelLines(Data(c.input), c.input.size());
        // Stops on a differing count, since the loop indexes both lists by the same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << c.what << " line " << i;
            EXPECT_EQ(lines[i].stored, c.lines[i].stored) << c.what << " line " << i;
            EXPECT_EQ(lines[i].consumed, c.lines[i].consumed) << c.what << " line " << i;
        }
    }
}

// Makes a 28-byte directory entry: the name padded with NULs or cut to 16 bytes, then offset, size
// and a zero word, four bytes each with the lowest first.
std::string Entry(const std::string& name, uint32_t offset, uint32_t size)
{
    std::string e = name;
    e.resize(16, '\0');
    for (uint32_t v : {offset, size, 0u}) {
        for (int i = 0; i < 4; ++i)
            e.push_back(static_cast<char>(v >> (8 * i)));
    }
    return e;
}

// Makes the 12-byte header: six magic bytes, two of count and four of directory offset, so a
// directory right behind it starts at 12.
std::string Header(uint16_t count, uint32_t dirOffset)
{
    std::string h = "BRNPAK";
    h += Bytes({count & 0xFF, count >> 8});
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<char>(dirOffset >> (8 * i)));
    return h;
}

TEST(ModelPack, FindsTheFirstMemberInside)
{
    // Two members named A (the first wins), one reaching past the file.
    std::string archive = Header(3, 16) + "xyzw" + Entry("A", 12, 2) + Entry("A", 14, 2) + Entry("B", 12, 999);
    // The data stand at 12 to 15 and the directory at 16, which makes 100 bytes in all. B would
    // end at 12 + 999 = 1,011, so it is listed as an entry but cannot be found by name.
    ModelArchive model = ModelPack(Data(archive), archive.size());
    ASSERT_TRUE(model.valid);
    EXPECT_TRUE(model.directoryWhole);
    ASSERT_EQ(model.entries.size(), 3u);
    EXPECT_EQ(ModelFind(model, "A"), 0);
    EXPECT_EQ(ModelFind(model, "B"), -1);
    EXPECT_EQ(ModelFind(model, "C"), -1);
}

TEST(ModelPack, ReadsHeadersAndTrailers)
{
    struct Case {
        const char* what;
        std::string archive;
        bool valid;
        uint32_t count;
        uint32_t dirOffset;
        bool whole;
    };
    // 32 bytes long. Without a trailer the model reports an empty directory at that end; with one,
    // the entry fills 32 to 59 and the header follows as the last 12 bytes.
    std::string exe = "MZ" + std::string(30, 'e');
    const Case cases[] = {
        {"fresh archive", Header(0, 12), true, 0, 12, true},
        {"too short", "BRNPAK", false, 0, 0, false},
        {"unknown magic", "BRNPAX" + std::string(6, '\0'), false, 0, 0, false},
        {"executable without trailer", exe, true, 0, 32, true},
        {"executable with trailer", exe + Entry("M", 2, 4) + Header(1, 32), true, 1, 32, true},
        {"directory cut short", Header(2, 12) + Entry("M", 0, 1), true, 2, 12, false},
    };
    for (const Case& c : cases) {
        ModelArchive model = ModelPack(Data(c.archive), c.archive.size());
        EXPECT_EQ(model.valid, c.valid) << c.what;
        // The other fields have no expected meaning when no header was found.
        if (!c.valid)
            continue;
        EXPECT_EQ(model.count, c.count) << c.what;
        EXPECT_EQ(model.dirOffset, c.dirOffset) << c.what;
        EXPECT_EQ(model.directoryWhole, c.whole) << c.what;
    }
}

// The faults the fuzzing found in the archive reader, each on the smallest
// archive that shows it, in a memory block as the manifest tests use.

TEST(ArchiveReaderFindings, EmptyDirectoryAtTheEndOfAMemoryBlockIsListed)
{
    // The directory of an empty archive stands at the very end of the block.
    const std::string archives[] = {Header(0, 12), "MZ" + std::string(40, '\0')};
    for (const std::string& archive : archives) {
        MemoryStream memory(archive.data(), static_cast<int>(archive.size()));
        DynArray<PackEntry> entries;
        EXPECT_TRUE(PackReader::ListMembers(memory, entries)) << archive.size() << " bytes";
        EXPECT_EQ(entries.Count(), 0);
    }
}

TEST(ArchiveReaderFindings, EmptyMemberAtTheEndOfAMemoryBlockOpens)
{
    // Header and entry take 12 + 28 = 40 bytes, so offset 40 is exactly the end of the block,
    // which a member of size 0 may start at.
    std::string archive = Header(1, 12) + Entry("E", 40, 0);
    PackReader member(std::make_unique<MemoryStream>(archive.data(), static_cast<int>(archive.size())), Str("E"));
    ASSERT_TRUE(member.OpenRead());
    char byte = 0;
    EXPECT_EQ(member.Length(), 0);
    EXPECT_EQ(member.Read(&byte, 1), 0);
    EXPECT_TRUE(member.AtEnd());
}

TEST(ArchiveReaderFindings, ReadsKeepToTheMemberAfterAnySeek)
{
    // Member M is "mnop" at 16, right after the header and "HEAD".
    std::string archive = Header(1, 20) + "HEADmnop" + Entry("M", 16, 4);
    struct Case {
        const char* seek;
        int to;
        std::string bytes;
    };
    // Offsets count within the member. Seek to -4 would reach "HEAD" at 12 if it were applied to
    // the archive, and 9 would land in the directory at 25. SeekFromEnd counts backwards: 2 leaves
    // "op", while 6 falls before the start and must yield nothing.
    const Case cases[] = {
        {"Seek", -4, ""},
        {"Seek", -1, ""},
        {"Seek", 1, "nop"},
        {"SeekRelative", -2, ""},
        {"SeekFromEnd", 6, ""},
        {"SeekFromEnd", 2, "op"},
        {"Seek", 4, ""},
        {"Seek", 9, ""},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so that every seek starts from the member's beginning.
        PackReader member(std::make_unique<MemoryStream>(archive.data(), static_cast<int>(archive.size())), Str("M"));
        ASSERT_TRUE(member.OpenRead());
        if (std::string(c.seek) == "Seek")
            member.Seek(c.to);
        else if (std::string(c.seek) == "SeekRelative")
            member.SeekRelative(c.to);
        else
            member.SeekFromEnd(c.to);
        char block[16] = {};
        // Asks for more than the member's four bytes, so that any byte read from beyond its end
        // would show.
        int got = member.Read(block, 16);
        EXPECT_EQ(std::string(block, got > 0 ? static_cast<size_t>(got) : 0), c.bytes) << c.seek << " " << c.to;
    }
}

}  // namespace
