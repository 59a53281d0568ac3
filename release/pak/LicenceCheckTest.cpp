/*
 * Tests the licence check by writing each text to a temporary file, running CheckLicence on it and
 * comparing the problems it lists: none for a good text, exactly one for each faulty one.
 */
#include "release/pak/LicenceCheck.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

// A fault in the text is no error: CheckLicence must return true and put the fault in the list.
std::vector<ManifestProblem> Check(const std::string& text)
{
    TempDir dir;
    WriteWholeFile(dir.File("licence.txt"), text);
    std::vector<ManifestProblem> problems;
    std::string error;
    EXPECT_TRUE(CheckLicence(dir.File("licence.txt"), problems, error)) << error;
    return problems;
}

}  // namespace

TEST(LicenceCheckTest, UnicodeTextWithinTheWizardsLinesPasses)
{
    // The literals are split after some escapes because a following letter such as "d" or "a"
    // would be read as another hexadecimal digit.
    EXPECT_TRUE(Check("LICENCE\r\n\r\n\xC3\x89" "dition fran\xC3\xA7" "aise, \xE2\x82\xAC, \xF0\x9F\x93\x80\r\n").empty());
    EXPECT_TRUE(Check("no line end at the end").empty());
    // 2,047 bytes is the longest line that passes; the CR and LF do not count.
    EXPECT_TRUE(Check(std::string(2047, 'x') + "\r\n" + std::string(2047, 'y')).empty());
}

TEST(LicenceCheckTest, EachFaultIsReportedWithItsLine)
{
    const struct {
        std::string text;
        int line;
        const char* fragment;
    } cases[] = {
        {"LICENCE\r\n\xC9" "dition fran\xE7" "aise\r\n", 2, "byte 1 (0xC9) is not UTF-8"},
        {"ok\nab\xC3", 2, "byte 3 (0xC3) is not UTF-8"},
        {"\xC0\xAF", 1, "byte 1 (0xC0)"},                  // overlong "/"
        {"a\xED\xA0\x80", 1, "byte 2 (0xED)"},             // a surrogate
        {"\xF4\x90\x80\x80", 1, "byte 1 (0xF4)"},          // past U+10FFFF
        {"\xE2\x82", 1, "byte 1 (0xE2)"},                  // cut short
        {std::string("a\0b", 3), 1, "byte 2 is a NUL"},
        {"x\r\n" + std::string(2048, 'x') + "\r\n", 2, "line of 2,048 bytes"},
        {std::string(2046, 'x') + "\xC3\xA9" "\r\n", 1, "line of 2,048 bytes"},
        {"", 0, "the licence is empty"},
        {"\r\n \t\r\n", 0, "the licence is empty"},
    };
    for (const auto& c : cases) {
        std::vector<ManifestProblem> problems = Check(c.text);
        // Exactly one problem, even for the first row with its two Latin-1 letters: the check of a
        // line stops at its first bad byte.
        ASSERT_EQ(1u, problems.size()) << c.fragment;
        EXPECT_EQ(c.line, problems[0].line) << c.fragment;
        EXPECT_NE(std::string::npos, problems[0].message.find(c.fragment)) << problems[0].message;
    }
}

TEST(LicenceCheckTest, AMissingFileIsAnError)
{
    std::vector<ManifestProblem> problems;
    std::string error;
    // The path has no file behind it, so the call itself fails instead of listing a problem.
    EXPECT_FALSE(CheckLicence("/nonexistent/licence.txt", problems, error));
    EXPECT_NE(std::string::npos, error.find("cannot read")) << error;
}
