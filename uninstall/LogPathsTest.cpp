/*
 * Checks the three text rules for log entries and batch words; the functions look only at
 * characters, so none of these paths has to exist.
 */
#include "uninstall/LogPaths.h"

#include <gtest/gtest.h>

TEST(LogPaths, OnlyRelativePathsInsideTheInstallDirectoryPass)
{
    // Two rows are easy to misread: in Test\.. \x the middle component is two dots and a blank,
    // which counts as dots only and fails, while the empty component in Test\\x holds no dot and
    // passes.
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

TEST(LogPaths, LinkNamesStayInTheirFolder)
{
    // Dots within a name are fine; only a name made wholly of dots and blanks is refused.
    EXPECT_TRUE(IsPlainLinkName(Str("Quorvex Editor")));
    EXPECT_TRUE(IsPlainLinkName(Str("www.example.com")));
    EXPECT_FALSE(IsPlainLinkName(Str("")));
    EXPECT_FALSE(IsPlainLinkName(Str("..")));
    EXPECT_FALSE(IsPlainLinkName(Str("..\\..\\Startup\\x")));
    EXPECT_FALSE(IsPlainLinkName(Str("sub\\x")));
    EXPECT_FALSE(IsPlainLinkName(Str("sub/x")));
    EXPECT_FALSE(IsPlainLinkName(Str("C:x")));
}

TEST(LogPaths, BatchWords)
{
    // Backslash, colon and tilde need no quotes, so a short form comes back unchanged; a blank, an
    // ampersand, a percent sign or a parenthesis brings them.
    EXPECT_STREQ("C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE", BatchWord(Str("C:\\PROGRA~1\\QUORVEX\\UNINST~1.EXE")).CStr());
    EXPECT_STREQ("\"C:\\A B\\U.EXE\"", BatchWord(Str("C:\\A B\\U.EXE")).CStr());
    EXPECT_STREQ("\"C:\\R&D\\U.EXE\"", BatchWord(Str("C:\\R&D\\U.EXE")).CStr());
    EXPECT_STREQ("\"C:\\100%%\\U.EXE\"", BatchWord(Str("C:\\100%\\U.EXE")).CStr());
    EXPECT_STREQ("\"C:\\X(86)\\^U.EXE\"", BatchWord(Str("C:\\X(86)\\^U.EXE")).CStr());
}
