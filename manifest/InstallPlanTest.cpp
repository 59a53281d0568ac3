#include "manifest/InstallPlan.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string>

#include "streams/FileStream.h"
#include "streams/MemoryStream.h"

namespace {

std::string Join(const std::string& a, const std::string& b)
{
    return a.empty() ? b : a + " | " + b;
}

std::string FilesOf(const InstallPlan& plan)
{
    std::string out;
    for (int i = 0; i < plan.files.Count(); ++i)
        out = Join(out, std::string(plan.files[i].path.CStr()) + ":" + std::to_string(plan.files[i].packed));
    return out;
}

std::string LinksOf(const InstallPlan& plan)
{
    std::string out;
    for (int i = 0; i < plan.links.Count(); ++i) {
        const LinkEntry& l = plan.links[i];
        out = Join(out, std::string(l.name.CStr()) + ":" + (l.pif ? "1" : "0") + ":" + (l.desktop ? "1" : "0") + ":" +
                            l.target.CStr() + ":" + l.arguments.CStr() + ":" + l.icon.CStr() + ":" +
                            std::to_string(l.iconIndex));
    }
    return out;
}

std::string KeysOf(const InstallPlan& plan)
{
    std::string out;
    for (int i = 0; i < plan.keys.Count(); ++i)
        out = Join(out, plan.keys[i].CStr());
    return out;
}

std::string ExtensionsOf(const InstallPlan& plan)
{
    std::string out;
    for (int i = 0; i < plan.extensions.Count(); ++i) {
        const ExtEntry& e = plan.extensions[i];
        out = Join(out, std::string(e.extension.CStr()) + ":" + e.description.CStr() + ":" + e.opener.CStr() + ":" +
                            e.iconFile.CStr() + ":" + std::to_string(e.iconIndex));
    }
    return out;
}

std::string DirectoriesOf(const InstallPlan& plan)
{
    std::string out;
    for (int i = 0; i < plan.directories.Count(); ++i)
        out = Join(out, plan.directories[i].CStr());
    return out;
}

struct GrammarCase {
    const char* name;
    std::string text;
    const char* files;
    const char* links;
    const char* keys;
    const char* extensions;
    const char* directories;
};

const std::string longLine = "KEY=" + std::string(2043, 'a') + "KEY=" + std::string(949, 'b');
const std::string longKeys = std::string(2043, 'a') + " | " + std::string(949, 'b');

const GrammarCase grammarCases[] = {
    {"KeywordsAreExactAndCaseSensitive", "file=A.TXT\nFILE =B.TXT\n FILE=C.TXT\nFiLe=D.TXT\nFILE=E.TXT\n", "E.TXT:0", "",
     "", "", "MIDI mappings"},
    {"ValueKeepsASecondEquals", "FILE=A=B\n", "A=B:0", "", "", "", "MIDI mappings"},
    {"CommentOnlyByTheFirstByte", ";FILE=A\nX;FILE=B\n; KEY=C\nKEY=D;E\n", "", "", "D;E", "", "MIDI mappings"},
    {"UnknownKeywordsAndLinesWithoutEqualsAreSkipped", "FILES=A\nFILE\nKEY\nREG=X\n\n\nKEY=K\n", "", "", "K", "",
     "MIDI mappings"},
    {"ExtensionDefaults", "EXT=XYZ\n", "", "", "", "XYZ:XYZ File:::0", "MIDI mappings"},
    {"ExtensionEmptyDescriptionStaysEmptyAndIconCopiesOpener", "EXT=XYZ,,P.EXE\n", "", "", "", "XYZ::P.EXE:P.EXE:0",
     "MIDI mappings"},
    {"ExtensionEmptyIconFileStaysEmpty", "EXT=ALZ,WJZ animation,,Uninstall.exe,6\nEXT=Q,D,O.EXE,,2\n", "", "", "",
     "ALZ:WJZ animation::Uninstall.exe:6 | Q:D:O.EXE::2", "MIDI mappings"},
    {"LinkWithDesktopFlagOnly", "LINK=N,,1\n", "", "N:0:1::::0", "", "", "MIDI mappings"},
    {"LinkWithAllFields", "LINK=Real Time Video,1,0,QUORVEX.EXE,-play Database\\Database.kyb,ICON.ICO,3,extra\n", "",
     "Real Time Video:1:0:QUORVEX.EXE:-play Database\\Database.kyb:ICON.ICO:3", "", "", "MIDI mappings"},
    {"KeyKeepsItsCommas", "KEY=A,B\nKEY=\n", "", "", "A,B | ", "", "MIDI mappings"},
    {"NumbersAreDecimalPrefixes",
     "FILE=A, 7\nFILE=B,-3\nFILE=C,x\nFILE=D,12abc\nFILE=E,+4\nFILE=F,99999999999\nFILE=G,-99999999999\nFILE=H,,9\n",
     "A:7 | B:-3 | C:0 | D:12 | E:4 | F:2147483647 | G:-2147483648 | H:0", "", "", "", "MIDI mappings"},
    {"FieldsAreNotTrimmed", "FILE= A.TXT ,1\nEXT= E , D \n", " A.TXT :1", "", "", " E : D :::0", "MIDI mappings"},
    {"CrLfAndLoneCr", "FILE=A\r\nFILE=B\rC\r\nKEY=K", "A:0 | B\rC:0", "", "K", "", "MIDI mappings"},
    {"LongLineIsReadInTwoPieces", longLine + "\n", "", "", longKeys.c_str(), "", "MIDI mappings"},
    {"EmptySource", "", "", "", "", "", "MIDI mappings"},
    {"OnlyTheImmediateParentIsRecorded", "FILE=Test\\Images\\DAMIER.BMP\nFILE=Test\\A.TXT\nFILE=ROOT.TXT\n",
     "Test\\Images\\DAMIER.BMP:0 | Test\\A.TXT:0 | ROOT.TXT:0", "", "", "", "Test\\Images | Test | MIDI mappings"},
    {"DirectoriesOnceIgnoringCaseAsFirstSpelled", "FILE=Test\\Images\\A.BMP\nFILE=TEST\\IMAGES\\B.BMP\nFILE=test\\images\\C\n",
     "Test\\Images\\A.BMP:0 | TEST\\IMAGES\\B.BMP:0 | test\\images\\C:0", "", "", "", "Test\\Images | MIDI mappings"},
    {"DirectoryRules", "FILE=C:b.txt\nFILE=\\ROOT.TXT\nFILE=A\\\\B.TXT\nFILE=D\\E\\\nFILE=\nFILE=,1\n",
     "C:b.txt:0 | \\ROOT.TXT:0 | A\\\\B.TXT:0 | D\\E\\:0 | :0 | :1", "", "", "", "C: | A | D\\E | MIDI mappings"},
    {"LogReadBack",
     "; Brenlo Setup LOG file\r\n; Please do not edit or delete this file...\r\n\r\n"
     "FILE=QUORVEX.EXE\r\nFILE=Test\\Images\\DAMIER.BMP\r\nFILE=MIDI mappings\\foo.qmm\r\n"
     "KEY=PATH\r\nKEY=MENU\r\nEXT=EDI\r\nEXT=ALZ\r\nLINK=Quorvex Editor,0,0\r\nLINK=Quorvex,0,1\r\n",
     "QUORVEX.EXE:0 | Test\\Images\\DAMIER.BMP:0 | MIDI mappings\\foo.qmm:0",
     "Quorvex Editor:0:0::::0 | Quorvex:0:1::::0", "PATH | MENU", "EDI:EDI File:::0 | ALZ:ALZ File:::0",
     "Test\\Images | MIDI mappings | MIDI mappings"},
};

class Grammar : public testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, GivesThePlan)
{
    const GrammarCase& c = GetParam();
    MemoryStream source(c.text.data(), static_cast<int>(c.text.size()));
    InstallPlan plan;
    ASSERT_TRUE(plan.Parse(source));
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(FilesOf(plan), c.files);
    EXPECT_EQ(LinksOf(plan), c.links);
    EXPECT_EQ(KeysOf(plan), c.keys);
    EXPECT_EQ(ExtensionsOf(plan), c.extensions);
    EXPECT_EQ(DirectoriesOf(plan), c.directories);
}

INSTANTIATE_TEST_SUITE_P(Manifest, Grammar, testing::ValuesIn(grammarCases),
                         [](const testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

// The log's DIR lines: their values as written, in order, and nothing else
// of the plan changes, so a log with them gives every other list as a log
// without them does (which is all an older reader, skipping them, sees).
TEST(Manifest, DirLinesAreTheCreatedFoldersOnly)
{
    const std::string plain = "; Brenlo Setup LOG file\r\n\r\nFILE=Test\\Images\\A.BMP\r\nKEY=PATH\r\n"
                              "EXT=EDI\r\nLINK=Quorvex,0,1\r\n";
    const std::string withDirs = "; Brenlo Setup LOG file\r\n\r\nDIR=.\r\nDIR=Test\r\nDIR=Test\\Images\r\n"
                                 "FILE=Test\\Images\\A.BMP\r\nDIR=Samples,1\r\nDIR=\r\nKEY=PATH\r\n"
                                 "dir=lower\r\nDIR =blank\r\nEXT=EDI\r\nLINK=Quorvex,0,1\r\nDIR=..\\out";
    InstallPlan before;
    MemoryStream plainSource(plain.data(), static_cast<int>(plain.size()));
    ASSERT_TRUE(before.Parse(plainSource));
    InstallPlan after;
    MemoryStream source(withDirs.data(), static_cast<int>(withDirs.size()));
    ASSERT_TRUE(after.Parse(source));

    std::string created;
    for (int i = 0; i < after.createdDirectories.Count(); ++i)
        created = Join(created, after.createdDirectories[i].CStr());
    EXPECT_EQ(created, ". | Test | Test\\Images | Samples,1 |  | ..\\out");
    EXPECT_EQ(before.createdDirectories.Count(), 0);
    EXPECT_EQ(FilesOf(after), FilesOf(before));
    EXPECT_EQ(LinksOf(after), LinksOf(before));
    EXPECT_EQ(KeysOf(after), KeysOf(before));
    EXPECT_EQ(ExtensionsOf(after), ExtensionsOf(before));
    EXPECT_EQ(DirectoriesOf(after), DirectoriesOf(before));
}

TEST(Manifest, SourceThatCannotBeOpenedLeavesThePlanEmpty)
{
    FileStream missing(Str("no-such-kit-directory/Uninstall.log"));
    InstallPlan plan;
    EXPECT_FALSE(plan.Parse(missing));
    EXPECT_EQ(plan.directories.Count(), 0);
    EXPECT_EQ(plan.files.Count(), 0);
    EXPECT_EQ(plan.keys.Count(), 0);

    // An open stream cannot be opened again: the plan stays as it was.
    const char text[] = "FILE=A\n";
    MemoryStream open(text, 7);
    ASSERT_TRUE(open.OpenRead());
    EXPECT_FALSE(plan.Parse(open));
    EXPECT_EQ(plan.files.Count(), 0);
    EXPECT_EQ(plan.directories.Count(), 0);
}

// A memory stream whose reads fail for good after a number of bytes, short
// of its end, as a damaged disc does.
class FailingStream : public MemoryStream {
public:
    FailingStream(const char* text, int size, int goodBytes) : MemoryStream(text, size), goodBytes(goodBytes) {}
    Stream* Clone() const override { return new FailingStream(*this); }
    int Read(void* buf, int n) override
    {
        if (pos + n > goodBytes)
            n = goodBytes - pos;
        return n > 0 ? MemoryStream::Read(buf, n) : 0;
    }

private:
    int goodBytes;
};

TEST(Manifest, ReadErrorEndsTheReadingInsteadOfLoopingForever)
{
    const std::string text = "KEY=A\nKEY=B\nKEY=C\n";
    FailingStream source(text.data(), static_cast<int>(text.size()), 14);
    InstallPlan plan;
    EXPECT_TRUE(plan.Parse(source));
    EXPECT_EQ(KeysOf(plan), "A | B");
    EXPECT_EQ(DirectoriesOf(plan), "MIDI mappings");
}

// The third field of a FILE line: a checksum only in its exact form; any
// other text, and fields after it, leave the line as it was without one.
TEST(Manifest, FileChecksumField)
{
    struct Case {
        const char* line;
        const char* path;
        int packed;
        bool hasChecksum;
        uint32_t checksum;
    };
    const Case cases[] = {
        {"FILE=A.TXT,0,e3069283", "A.TXT", 0, true, 0xE3069283u},
        {"FILE=Docs\\B.TXT,1,00000000,extra", "Docs\\B.TXT", 1, true, 0u},
        {"FILE=C.TXT,,ffffffff", "C.TXT", 0, true, 0xFFFFFFFFu},
        {"FILE=D.TXT", "D.TXT", 0, false, 0},
        {"FILE=E.TXT,1", "E.TXT", 1, false, 0},
        {"FILE=F.TXT,0,", "F.TXT", 0, false, 0},
        {"FILE=G.TXT,0,E3069283", "G.TXT", 0, false, 0},
        {"FILE=H.TXT,0,e306928", "H.TXT", 0, false, 0},
        {"FILE=I.TXT,0,e3069283 ", "I.TXT", 0, false, 0},
        {"FILE=J.TXT,0,0xe30692", "J.TXT", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = std::string(c.line) + "\r\n";
        MemoryStream source(text.data(), static_cast<int>(text.size()));
        InstallPlan plan;
        ASSERT_TRUE(plan.Parse(source));
        ASSERT_EQ(plan.files.Count(), 1);
        EXPECT_STREQ(plan.files[0].path.CStr(), c.path);
        EXPECT_EQ(plan.files[0].packed, c.packed);
        EXPECT_EQ(plan.files[0].hasChecksum, c.hasChecksum);
        EXPECT_EQ(plan.files[0].checksum, c.checksum);
    }
}

TEST(Manifest, ComponentOfPath)
{
    struct Case {
        const char* path;
        Component component;
    } cases[] = {
        {"QUORVEX.EXE", Engine},
        {"quorvex.exe", Common},
        {"Editor.exe", Editor},
        {"EDITOR.EXE", Common},
        {"Test\\Images\\DAMIER.BMP", Editor},
        {"TEST.TXT", Editor},
        {"testing.dat", Editor},
        {"Tes", Common},
        {"Database\\QUORVEX.DMO", RealTimeClip},
        {"database\\quorvex.dmo", ExampleDatabase},
        {"Database\\Database.kyb", ExampleDatabase},
        {"DATABASES.TXT", ExampleDatabase},
        {"QUORVEX.MPG", MpegClip},
        {"Samples\\QUORVEX.MPG", MediaFiles},
        {"SAMPLES\\Sounds\\A.WAV", MediaFiles},
        {"Sample.txt", Common},
        {"QUORVEX.HTM", Common},
        {"", Common},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComponentOfPath(c.path), c.component) << c.path;
}

TEST(Manifest, FieldNumber)
{
    struct Case {
        const char* field;
        int value;
    } cases[] = {
        {"0", 0},           {"1", 1},           {"  42", 42},       {"\t-5x", -5},           {"+3", 3},
        {"", 0},            {"-", 0},           {"x1", 0},          {"1 2", 1},              {"- 1", 0},
        {"2147483647", INT_MAX},                {"2147483648", INT_MAX},                     {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},               {"000000000000000000012", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldNumber(c.field), c.value) << '"' << c.field << '"';
}

}  // namespace

TEST(Manifest, FolderAboveEntries)
{
    EXPECT_STREQ("..", FolderAboveEntry(1).CStr());
    EXPECT_STREQ("..\\..\\..", FolderAboveEntry(3).CStr());
    for (int level = 1; level <= 5; ++level)
        EXPECT_EQ(level, FolderAboveLevel(FolderAboveEntry(level))) << level;
    // Any other spelling names no folder above: a log's text is outside
    // input, and only the exact form is the wizard's.
    for (const char* other : {"", ".", "...", "..\\", "\\..", "../..", "..\\..\\", ".. ", "..\\out", "..\\...",
                              "..\\.\\..", "Test", "..\\\\.."})
        EXPECT_EQ(0, FolderAboveLevel(Str(other))) << other;
}
