/*
 * Runs the path rules over tables of texts and compares each verdict or length with the one
 * written beside the text. The two rules that tidy typed text, NormalInstallDir and
 * NormalMenuFolder, share one table form and one checker, ExpectVerdicts, while the other tests
 * loop over their own small tables or state single expectations. Verdicts are compared through
 * FaultName, so a failure shows names instead of enumerator numbers. The tests share only constant
 * data and keep their results in local variables, so they can run in any order or alone.
 */
#include "system/PathRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the spelling of the enumerator, which is what the tests compare and print. An enumerator
// added to PathFault needs its case here as well, since without one its verdict would read "?".
const char* FaultName(PathFault fault)
{
    switch (fault) {
    case PathFault::None:
        return "None";
    case PathFault::Empty:
        return "Empty";
    case PathFault::Relative:
        return "Relative";
    case PathFault::DriveAlone:
        return "DriveAlone";
    case PathFault::Network:
        return "Network";
    case PathFault::DevicePath:
        return "DevicePath";
    case PathFault::BadCharacter:
        return "BadCharacter";
    case PathFault::DeviceName:
        return "DeviceName";
    case PathFault::BadName:
        return "BadName";
    case PathFault::NameTooLong:
        return "NameTooLong";
    case PathFault::DriveRoot:
        return "DriveRoot";
    case PathFault::WindowsFolder:
        return "WindowsFolder";
    case PathFault::ProgramFiles:
        return "ProgramFiles";
    case PathFault::UserFolder:
        return "UserFolder";
    case PathFault::StartupFolder:
        return "StartupFolder";
    case PathFault::KnownFolder:
        return "KnownFolder";
    case PathFault::SetupFolder:
        return "SetupFolder";
    case PathFault::OutsidePrograms:
        return "OutsidePrograms";
    case PathFault::TooLong:
        return "TooLong";
    }
    // Reached only by a value that has no case above; the function must still return a string,
    // because the callers hand the result straight to EXPECT_STREQ.
    return "?";
}

// One row for ExpectVerdicts. A null normal marks a refused text, which is different from "": that
// is an accepted text whose normal form is empty, as for the menu folder "\".
struct TypedCase {
    const char* typed;
    PathFault fault;
    const char* normal;  // the form used when accepted
};

// Each text of cases through normalise: its verdict, and its normal form
// when accepted (the output untouched when refused).
template <size_t N>
void ExpectVerdicts(PathFault (*normalise)(const Str&, Str&), const TypedCase (&cases)[N])
{
    // The table arrives as a reference to an array, so N is deduced and the loop covers the whole
    // table; a row can be added without keeping a count or an end marker.
    for (const TypedCase& c : cases) {
        // Set afresh for each row: a rule that assigns its output before refusing is caught here,
        // and a result left by the row before can't pass for this one's.
        Str normal("untouched");
        PathFault fault = normalise(Str(c.typed), normal);
        // The typed text is printed in quotes so that rows differing only in blanks at the ends
        // can be told apart in the output.
        EXPECT_STREQ(FaultName(c.fault), FaultName(fault)) << '"' << c.typed << '"';
        EXPECT_STREQ(c.normal != nullptr ? c.normal : "untouched", normal.CStr()) << '"' << c.typed << '"';
    }
}

// 256 characters: one past the longest name Windows stores.
const std::string LongName(256, 'q');

}  // namespace

// Accepted rows come first, then refusals grouped by fault. Trimming must not hide a fault:
// "C:\Quorvex. . " loses its ending and is accepted, but "C:\Quorvex\.." is refused, not shortened
// to "C:\Quorvex". "C:\NUL." is still a device name once its dot is gone. COM10 and LPT0 are
// ordinary names, as only the digits 1 to 9 make a device.
TEST(PathRules, InstallDirectoryAsTyped)
{
    const TypedCase cases[] = {
        {"C:\\Program Files\\Quorvex", PathFault::None, "C:\\Program Files\\Quorvex"},
        {"c:\\quorvex", PathFault::None, "c:\\quorvex"},
        {"C:/Games/Quorvex", PathFault::None, "C:\\Games\\Quorvex"},
        {"  C:\\Quorvex", PathFault::None, "C:\\Quorvex"},
        {"C:\\Quorvex ", PathFault::None, "C:\\Quorvex"},
        {"C:\\Quorvex.", PathFault::None, "C:\\Quorvex"},
        {"C:\\Quorvex. . ", PathFault::None, "C:\\Quorvex"},
        {"C:\\Quorvex\\", PathFault::None, "C:\\Quorvex"},
        {"C:\\\\Games\\\\\\Quorvex\\\\", PathFault::None, "C:\\Games\\Quorvex"},
        {"D:\\Quorvex 1.5", PathFault::None, "D:\\Quorvex 1.5"},
        {"C:\\My..Quorvex\\x.y", PathFault::None, "C:\\My..Quorvex\\x.y"},
        {"C:\\Console\\Nullify\\COM10\\LPT0", PathFault::None, "C:\\Console\\Nullify\\COM10\\LPT0"},
        {"C:\\\xCE\x9A\xCF\x89\xCE\xB4\xCE\xB9\xCE\xBA\xCF\x8C\xCF\x82", PathFault::None,
         "C:\\\xCE\x9A\xCF\x89\xCE\xB4\xCE\xB9\xCE\xBA\xCF\x8C\xCF\x82"},
        {"C:\\\xF0\x9F\x8E\xAC Quorvex", PathFault::None, "C:\\\xF0\x9F\x8E\xAC Quorvex"},
        {"", PathFault::Empty, nullptr},
        {"   ", PathFault::Empty, nullptr},
        {"Quorvex", PathFault::Relative, nullptr},
        {".\\Quorvex", PathFault::Relative, nullptr},
        {"..\\Quorvex", PathFault::Relative, nullptr},
        {"\\Quorvex", PathFault::Relative, nullptr},
        {"C:Quorvex", PathFault::Relative, nullptr},
        {"1:\\Quorvex", PathFault::Relative, nullptr},
        {"C:", PathFault::DriveAlone, nullptr},
        {" c: ", PathFault::DriveAlone, nullptr},
        {"C:\\", PathFault::DriveRoot, nullptr},
        {"C:/", PathFault::DriveRoot, nullptr},
        {"C:\\\\\\", PathFault::DriveRoot, nullptr},
        {"\\\\server\\share\\Quorvex", PathFault::Network, nullptr},
        {"//server/share", PathFault::Network, nullptr},
        {"\\\\?\\C:\\Quorvex", PathFault::DevicePath, nullptr},
        {"\\\\.\\C:\\Quorvex", PathFault::DevicePath, nullptr},
        {"//?/C:/Quorvex", PathFault::DevicePath, nullptr},
        {"C:\\Quo|rvex", PathFault::BadCharacter, nullptr},
        {"C:\\Quorvex?", PathFault::BadCharacter, nullptr},
        {"C:\\Quor*", PathFault::BadCharacter, nullptr},
        {"C:\\A<B>", PathFault::BadCharacter, nullptr},
        {"C:\\\"Quorvex\"", PathFault::BadCharacter, nullptr},
        {"C:\\Quorvex\\D:", PathFault::BadCharacter, nullptr},
        {"C:\\Quor\tvex", PathFault::BadCharacter, nullptr},
        {"C:\\Quorvex\\NUL", PathFault::DeviceName, nullptr},
        {"C:\\aux.txt", PathFault::DeviceName, nullptr},
        {"C:\\con\\Quorvex", PathFault::DeviceName, nullptr},
        {"C:\\Quorvex\\Com1.dat", PathFault::DeviceName, nullptr},
        {"C:\\LPT9", PathFault::DeviceName, nullptr},
        {"C:\\prn .x", PathFault::DeviceName, nullptr},
        {"C:\\NUL.", PathFault::DeviceName, nullptr},
        {"C:\\CONOUT$", PathFault::DeviceName, nullptr},
        {"C:\\COM\xC2\xB9", PathFault::DeviceName, nullptr},
        {"C:\\Quorvex\\..", PathFault::BadName, nullptr},
        {"C:\\Quorvex\\.", PathFault::BadName, nullptr},
        {"C:\\..\\Quorvex", PathFault::BadName, nullptr},
        {"C:\\A\\...\\B", PathFault::BadName, nullptr},
        {"C:\\A. \\B", PathFault::BadName, nullptr},
        {"C:\\A \\B", PathFault::BadName, nullptr},
        {"C:\\A\\ \\B", PathFault::BadName, nullptr},
    };
    ExpectVerdicts(NormalInstallDir, cases);
}

TEST(PathRules, NameLongerThanWindowsStoresIsRefused)
{
    Str normal;
    // Three characters of drive and 256 of name make 259, which still fits MaxPathLength, so only
    // the limit on a single name can explain the refusal.
    EXPECT_EQ(PathFault::NameTooLong, NormalInstallDir(Str("C:\\") + LongName.c_str(), normal));
    // substr(1) drops one character and leaves 255, the longest name accepted. Together the two
    // lines fix the limit from both sides.
    EXPECT_EQ(PathFault::None, NormalInstallDir(Str("C:\\") + LongName.substr(1).c_str(), normal));
}

// The same text can get another verdict than it does as an install directory: ".." is
// OutsidePrograms here, not BadName, and a leading backslash is dropped instead of making the text
// Relative. A colon counts as a drive after a single letter ("c:Menu"), but as a forbidden
// character further on ("Quo:rvex").
TEST(PathRules, MenuFolderAsTyped)
{
    const TypedCase cases[] = {
        {"Quorvex", PathFault::None, "Quorvex"},
        {"Games\\Quorvex", PathFault::None, "Games\\Quorvex"},
        {"Games/Quorvex/", PathFault::None, "Games\\Quorvex"},
        {"\\Quorvex\\", PathFault::None, "Quorvex"},
        {"Quorvex. ", PathFault::None, "Quorvex"},
        {"  Brenlo\\\\Quorvex", PathFault::None, "Brenlo\\Quorvex"},
        {"\xE3\x82\xAF\xE3\x82\xAA\xE3\x83\xAB", PathFault::None, "\xE3\x82\xAF\xE3\x82\xAA\xE3\x83\xAB"},
        {"", PathFault::None, ""},
        {"\\", PathFault::None, ""},
        {"..\\x", PathFault::OutsidePrograms, nullptr},
        {"..\\..\\Desktop", PathFault::OutsidePrograms, nullptr},
        {"Games\\..\\..\\x", PathFault::OutsidePrograms, nullptr},
        {"..", PathFault::OutsidePrograms, nullptr},
        {"Games\\...\\x", PathFault::OutsidePrograms, nullptr},
        {"C:\\Temp\\Menu", PathFault::OutsidePrograms, nullptr},
        {"c:Menu", PathFault::OutsidePrograms, nullptr},
        {"Quo|rvex?", PathFault::BadCharacter, nullptr},
        {"Quo:rvex", PathFault::BadCharacter, nullptr},
        {"Games\\NUL", PathFault::DeviceName, nullptr},
        {"aux.lnk", PathFault::DeviceName, nullptr},
        {"Games \\Quorvex", PathFault::BadName, nullptr},
    };
    ExpectVerdicts(NormalMenuFolder, cases);
    // What the install accepts, the uninstaller removes.
    for (const TypedCase& c : cases) {
        // The null test must come first, since refused rows have no form to read. The empty form
        // is left out because IsInsideInstallDir refuses an empty path, although an empty menu
        // folder is a valid choice.
        if (c.normal != nullptr && c.normal[0] != 0) {
            EXPECT_TRUE(IsInsideInstallDir(Str(c.normal))) << c.typed;
        }
    }
}

// These names are judged as written, with no tidying first: "Test\a.txt." is refused here, whereas
// a typed install directory would merely lose its final dot. The row "Test/../a" expects "/" to
// separate names too, as otherwise ".." would not stand as a name of its own.
TEST(PathRules, NamesWindowsMakesAsWritten)
{
    const struct {
        const char* path;
        PathFault fault;
    } cases[] = {
        {"QUORVEX.EXE", PathFault::None},
        {"Samples\\Animations\\BOUNCE01.ALZ", PathFault::None},
        {"MIDI mappings\\foo.qmm", PathFault::None},
        {"Test\\\\a.txt", PathFault::None},
        {"Test\\NUL.txt", PathFault::DeviceName},
        {"com3", PathFault::DeviceName},
        {"Te|st\\a", PathFault::BadCharacter},
        {"Test\\a?.txt", PathFault::BadCharacter},
        {"Test\\a.txt.", PathFault::BadName},
        {"Test \\a.txt", PathFault::BadName},
        {"Test/../a", PathFault::BadName},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FaultName(c.fault), FaultName(RelativeNameFault(Str(c.path)))) << c.path;
}

TEST(PathRules, GuardedFolders)
{
    // One guard of each reach, with two for the folder alone. Near misses matter as much as hits:
    // "C:\Windows2" and "D:\c" share leading text with a guarded path but end in the middle of a
    // name, so they must pass.
    DynArray<GuardedFolder> guards;
    guards.Append({Str("C:\\windows"), Guard::ItselfAndBelow, PathFault::WindowsFolder});
    guards.Append({Str("C:\\Program Files"), Guard::Itself, PathFault::ProgramFiles});
    guards.Append({Str("C:\\users\\me\\Desktop"), Guard::Itself, PathFault::UserFolder});
    // This reach also refuses the folders holding the guarded one, hence the rows "D:\cd" and the
    // bare drive "D:".
    guards.Append({Str("D:\\cd\\quorvex"), Guard::ItselfBelowAndAbove, PathFault::SetupFolder});
    const struct {
        const char* dir;
        PathFault fault;
    } cases[] = {
        {"C:\\Windows", PathFault::WindowsFolder},
        {"c:\\WINDOWS\\system32", PathFault::WindowsFolder},
        {"C:\\Windows2", PathFault::None},
        {"C:\\Program Files", PathFault::ProgramFiles},
        {"C:\\Program Files\\Quorvex", PathFault::None},
        {"C:\\Users\\me\\Desktop", PathFault::UserFolder},
        {"C:\\Users\\me\\Desktop\\Quorvex", PathFault::None},
        {"D:\\cd\\quorvex", PathFault::SetupFolder},
        {"D:\\cd\\quorvex\\Test", PathFault::SetupFolder},
        {"D:\\cd", PathFault::SetupFolder},
        {"D:", PathFault::SetupFolder},
        {"D:\\cd\\quorvex2", PathFault::None},
        {"D:\\c", PathFault::None},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FaultName(c.fault), FaultName(GuardedFolderFault(Str(c.dir), guards))) << c.dir;
}

TEST(PathRules, Utf16Lengths)
{
    // The row with the byte FF is written as two literals because a hex escape takes in every hex
    // digit that follows, and "a" is one. Plain text counts one for each character: "C:\Quorvex"
    // is 3 + 7 = 10.
    const struct {
        const char* text;
        int length;
    } cases[] = {
        {"", 0},
        {"C:\\Quorvex", 10},
        {"\xCE\x9A\xCF\x89", 2},  // two Greek letters, four bytes
        {"\xE3\x82\xAF", 1},  // one Japanese character, three bytes
        {"\xF0\x9F\x8E\xAC", 2},  // one emoji beyond the basic plane: a surrogate pair
        {"a\xE3\x82", 3},  // a sequence cut short: lead byte and continuation apart
        {"\xFF" "a", 2},
        {"\x80\x80", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.length, Utf16Length(Str(c.text))) << c.text;
}

TEST(PathRules, PathExcessCountsCharactersNotBytes)
{
    DynArray<Str> names;
    // The shorter name stands first, so looking at the first name alone would give 95 + 1 + 13 =
    // 109 and an excess of 9 over the limit of 100, not the 25 expected below.
    names.Append(Str("Uninstall.log"));
    names.Append(Str("Database\\Tables\\Long name.kyb"));
    // "C:\" and 92 Japanese characters: 95 characters, 281 bytes.
    Str japanese("C:\\");
    for (int i = 0; i < 92; ++i)
        japanese += Str("\xE3\x82\xAF");
    // The longest path has 95 + 1 + 29 = 125 characters, well within 259; the same path counted in
    // bytes would pass the limit.
    EXPECT_EQ(0, PathExcess(japanese, names, MaxPathLength));
    EXPECT_EQ(95 + 1 + 29 - 100, PathExcess(japanese, names, 100));
    // A path exactly as long as the limit fits; the next line lowers the limit by one and expects
    // an excess of one.
    EXPECT_EQ(0, PathExcess(japanese, names, 95 + 1 + 29));
    EXPECT_EQ(1, PathExcess(japanese, names, 95 + 1 + 28));
    DynArray<Str> none;
    // With no names there is no path to measure, so the result is 0 even though the base alone is
    // longer than 10.
    EXPECT_EQ(0, PathExcess(japanese, none, 10));
}

TEST(PathRules, AtOrBelow)
{
    EXPECT_TRUE(IsAtOrBelow(Str("C:\\A\\B"), Str("C:\\A")));
    EXPECT_TRUE(IsAtOrBelow(Str("c:\\a"), Str("C:\\A")));
    EXPECT_TRUE(IsAtOrBelow(Str("C:\\A"), Str("C:")));
    // The text of the root is a prefix here too, but the character after it is "B" and not a
    // backslash, so this is a neighbouring folder.
    EXPECT_FALSE(IsAtOrBelow(Str("C:\\AB"), Str("C:\\A")));
    EXPECT_FALSE(IsAtOrBelow(Str("C:"), Str("C:\\A")));
    // An empty root is a prefix of any text, so it needs its own answer: nothing lies below it.
    EXPECT_FALSE(IsAtOrBelow(Str("C:\\A"), Str("")));
}

// Dots are refused only when they make up a whole component, so "a..b.wav" and ".hidden" pass.
// "Test\.. \x" is refused because the blank after the dots doesn't make it a real name, and
// "C:win.ini" because a drive without a backslash still leaves the directory. An empty component,
// as in "Test\\x", does no harm.
TEST(PathRules, LogPathsInsideTheInstallDirectory)
{
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"QUORVEX.EXE", true},
        {"Database\\Notes.txt", true},
        {"MIDI mappings\\foo.qmm", true},
        {"Samples\\a..b.wav", true},
        {".hidden", true},
        {"", false},
        {"C:\\Windows\\win.ini", false},
        {"C:win.ini", false},
        {"\\Windows\\win.ini", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x", false},
        {"..\\outside.txt", false},
        {"Test\\..\\..\\outside.txt", false},
        {"Test/../../outside.txt", false},
        {"Test\\...\\x", false},
        {"Test\\.. \\x", false},
        {"Test\\.", false},
        {"Test\\\\x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, IsInsideInstallDir(Str(c.path))) << c.path;
}

TEST(PathRules, LinkNamesStayInTheirFolder)
{
    EXPECT_TRUE(IsPlainLinkName(Str("Quorvex Editor")));
    // Dots within a name are allowed, which a link named after a web address needs.
    EXPECT_TRUE(IsPlainLinkName(Str("www.example.com")));
    EXPECT_FALSE(IsPlainLinkName(Str("")));
    EXPECT_FALSE(IsPlainLinkName(Str("..")));
    EXPECT_FALSE(IsPlainLinkName(Str("..\\..\\Startup\\x")));
    EXPECT_FALSE(IsPlainLinkName(Str("sub\\x")));
    EXPECT_FALSE(IsPlainLinkName(Str("sub/x")));
    // There is no separator here, so only the check for a drive can refuse it.
    EXPECT_FALSE(IsPlainLinkName(Str("C:x")));
}

// The last backslash decides even when colons are present: "A:B\C:D" gives "A:B". The colon counts
// only without a backslash, and it is kept, so "C:b.txt" gives "C:". A file in a drive's root
// gives "C:" as well, without the backslash.
TEST(PathRules, DirectoryOfPath)
{
    struct Case {
        const char* path;
        const char* directory;
    } cases[] = {
        {"C:\\A\\b.txt", "C:\\A"}, {"C:\\b.txt", "C:"}, {"C:b.txt", "C:"},     {"b.txt", ""},
        {"C:\\A\\", "C:\\A"},      {"A\\\\\\b", "A"},   {"\\b.txt", ""},       {"A:B\\C:D", "A:B"},
        {"MIDI mappings\\foo.qmm", "MIDI mappings"},   {"", ""},
    };
    // One side is made a std::string so that the contents are compared; two plain char pointers
    // would be compared by address.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(DirectoryOfPath(c.path).CStr()), c.directory) << c.path;
}

TEST(PathRules, JoinAndPrefix)
{
    EXPECT_STREQ("C:\\Quorvex\\Test\\a.bmp", JoinPath(Str("C:\\Quorvex"), Str("Test\\a.bmp")).CStr());
    EXPECT_TRUE(PathStartsWith(Str("database\\x"), "Database\\"));
    // The text is shorter than the prefix, 4 characters against 9, and matches as far as it goes;
    // that must not count as a match.
    EXPECT_FALSE(PathStartsWith(Str("Data"), "Database\\"));
}
