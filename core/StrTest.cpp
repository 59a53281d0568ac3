/*
 * Pins down what callers can observe of Str, NextToken and CopyBackward, using short literals
 * whose expected results can be worked out by hand. Each test builds its own strings, so the Str
 * tests do not depend on one another. NextToken remembers its place between calls: passing text
 * starts a scan and passing nullptr continues it, so the calls within one of its tests must stay
 * in their order.
 */
#include "core/Str.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

TEST(Str, DefaultIsEmptyAndClearKeepsItUsable)
{
    Str s;
    EXPECT_STREQ("", s.CStr());
    EXPECT_EQ(0, s.Length());
    EXPECT_TRUE(s.IsEmpty());

    Str t("abc");
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    t.Append(Str("xy"));
    EXPECT_STREQ("xy", t.CStr());
}

TEST(Str, Construction)
{
    // A count of 5 is past the end of "abc" and still gives "abc", while 3 cuts "abcdef"; the
    // count is a limit, not a required length.
    EXPECT_STREQ("abc", Str("abc", 5).CStr());
    EXPECT_STREQ("abc", Str("abcdef", 3).CStr());
    EXPECT_STREQ("ab", Str("a", "b").CStr());
    EXPECT_STREQ("-42", Str(-42).CStr());
    EXPECT_STREQ("1.500000", Str(1.5f).CStr());
}

TEST(Str, SelfAssignmentAndSelfAppend)
{
    Str s("abc");
    Str& alias = s;
    s = alias;
    EXPECT_STREQ("abc", s.CStr());
    // Source and destination are one object here, so Append must not release or overwrite the text
    // before it has finished reading it.
    s.Append(s);
    EXPECT_STREQ("abcabc", s.CStr());
    s += Str("!");
    EXPECT_STREQ("abcabc!", s.CStr());
}

TEST(Str, CopiesNeverShareTheBuffer)
{
    Str a("path");
    Str b(a);
    b.ToUpper();
    EXPECT_STREQ("path", a.CStr());
    EXPECT_NE(a.CStr(), b.CStr());
}

TEST(Str, EqualityIsCaseSensitiveOrderingIsNot)
{
    Str upper("ABC");
    Str lower("abc");
    EXPECT_FALSE(upper == lower);
    EXPECT_TRUE(upper != lower);
    // Equal ordering does not imply ==: "ABC" and "abc" are both <= and >= each other, yet differ.
    EXPECT_TRUE(upper.EqualsNoCase(lower));
    EXPECT_TRUE(upper <= lower);
    EXPECT_TRUE(upper >= lower);
    EXPECT_FALSE(upper < lower);
    EXPECT_TRUE(Str("abc") < Str("abd"));
    EXPECT_TRUE(Str("ab") < Str("abc"));
    // Byte order would put 'a' (0x61) after 'A' (0x41); ignoring case, "ab" is a prefix of "ABC"
    // and so comes first.
    EXPECT_TRUE(Str("ab") < "ABC");
    EXPECT_TRUE(Str("b") > "A");
    // Bytes above 0x7F compare unsigned, after the ASCII letters.
    EXPECT_TRUE(Str("z") < "\xE9");
    EXPECT_TRUE(Str("abc") == "abc");
}

TEST(Str, Search)
{
    Str s("a\\b\\c");
    EXPECT_EQ(1, s.Find('\\'));
    EXPECT_EQ(3, s.FindLast('\\'));
    EXPECT_EQ(-1, s.Find('x'));
    // An empty set matches no character and gives -1, whereas the empty text below is found at 0.
    EXPECT_EQ(-1, s.FindAnyOf(""));
    // The earliest position in the string wins, not the order of the set: 'b' is at 2 and 'c' at
    // 4.
    EXPECT_EQ(2, s.FindAnyOf("cb"));
    EXPECT_EQ(0, s.FindText(Str("")));
    EXPECT_EQ(2, s.FindText(Str("b\\")));
    EXPECT_EQ(-1, s.FindText(Str("bc")));
}

TEST(Str, Trim)
{
    Str dir("C:\\dir\\ ");
    // The argument is a set, so the space and then the backslash go, and trimming stops at 'r',
    // which protects the inner backslash.
    dir.TrimRight(" \\");
    EXPECT_STREQ("C:\\dir", dir.CStr());

    Str x("   x ");
    x.TrimLeft(" ");
    EXPECT_STREQ("x ", x.CStr());

    Str all("\\\\");
    all.TrimRight("\\");
    EXPECT_STREQ("", all.CStr());
}

TEST(Str, Pieces)
{
    Str s("abc");
    EXPECT_STREQ("", s.Right(0).CStr());
    EXPECT_STREQ("", s.Left(0).CStr());
    // A count beyond the end is clipped, and a start equal to the length, as in Mid(3, 1), gives
    // an empty string.
    EXPECT_STREQ("bc", s.Mid(1, 100).CStr());
    EXPECT_STREQ("ab", s.Left(2).CStr());
    EXPECT_STREQ("bc", s.Right(2).CStr());
    EXPECT_STREQ("", s.Mid(3, 1).CStr());
}

TEST(Str, Edits)
{
    struct Case {
        const char* input;
        void (*edit)(Str&);
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", [](Str& s) { s.Erase(1, 2); }, "adef"},
        {"abcdef", [](Str& s) { s.DropLeft(2); }, "cdef"},
        {"abcdef", [](Str& s) { s.DropRight(2); }, "abcd"},
        {"abc", [](Str& s) { s.Insert(Str("XY"), 1); }, "aXYbc"},
        {"abc", [](Str& s) { s.Insert(Str("XY"), 3); }, "abcXY"},
        {"a1b2c3", [](Str& s) { s.KeepOnly("0123456789"); }, "123"},
        {"a1b2c3", [](Str& s) { s.RemoveAll("0123456789"); }, "abc"},
        {"a/b/c", [](Str& s) { s.ReplaceAll("/", '\\'); }, "a\\b\\c"},
        {"Mixed 1\xE9", [](Str& s) { s.ToUpper(); }, "MIXED 1\xE9"},
        {"MiXed \xC9", [](Str& s) { s.ToLower(); }, "mixed \xC9"},
        {"hELLO wORLD", [](Str& s) { s.Capitalize(); }, "Hello world"},
        {"abcd", [](Str& s) { s.Reverse(); }, "dcba"},
        {"", [](Str& s) { s.Reverse(); }, ""},
    };
    for (const Case& c : cases) {
        Str s(c.input);
        c.edit(s);
        EXPECT_STREQ(c.expected, s.CStr()) << "input: " << c.input;
    }
}

TEST(Str, CaseTests)
{
    EXPECT_TRUE(Str("Hello").IsCapitalized());
    // A character without case passes as the first one, and the empty string passes all the tests
    // that are tried on it here.
    EXPECT_TRUE(Str("1abc").IsCapitalized());
    EXPECT_FALSE(Str("hello").IsCapitalized());
    EXPECT_FALSE(Str("HeLLo").IsCapitalized());
    EXPECT_TRUE(Str("").IsCapitalized());
    EXPECT_TRUE(Str("ABC 1").IsUpper());
    EXPECT_FALSE(Str("ABc").IsUpper());
    EXPECT_TRUE(Str("").IsUpper());
    EXPECT_TRUE(Str("abc 1").IsLower());
    EXPECT_FALSE(Str("aBc").IsLower());
}

TEST(Str, Conversion)
{
    EXPECT_EQ(-12, Str(" -12x").ToInt());
    EXPECT_EQ(0, Str("x").ToInt());
    EXPECT_DOUBLE_EQ(2.5, Str("2.5MB").ToDouble());
}

TEST(Str, FormatMayUseItsOwnText)
{
    Str a("old");
    // The argument points into the string being replaced, so the result must be complete before
    // the old text goes.
    a.Format("%s-%s", a.CStr(), "b");
    EXPECT_STREQ("old-b", a.CStr());
    a.Format("%.2f", 3.14159);
    EXPECT_STREQ("3.14", a.CStr());
}

TEST(Str, FormatProducesLongResultsWhole)
{
    // Past the old 4,096-byte work area: the result is whole, not cut or overrun.
    std::string big(10000, 'x');
    Str s;
    s.Format("[%s]", big.c_str());
    // The 10,000 characters plus two brackets. A wrong length stops the test here, before CharAt
    // is used at positions that would not exist.
    ASSERT_EQ(10002, s.Length());
    EXPECT_EQ('[', s.CharAt(0));
    EXPECT_EQ('x', s.CharAt(5000));
    EXPECT_EQ(']', s.CharAt(10001));
    EXPECT_EQ(0, s.CharAt(10002));
}

TEST(NextToken, EmptyFieldsBetweenAdjacentDelimiters)
{
    char text[] = "a,,b";
    EXPECT_STREQ("a", NextToken(text, ","));
    // Unlike strtok, adjacent delimiters enclose an empty field. Once the fields run out, nullptr
    // comes back on repeated calls too.
    EXPECT_STREQ("", NextToken(nullptr, ","));
    EXPECT_STREQ("b", NextToken(nullptr, ","));
    EXPECT_EQ(nullptr, NextToken(nullptr, ","));
    EXPECT_EQ(nullptr, NextToken(nullptr, ","));
}

TEST(NextToken, EmptyTextYieldsOneEmptyField)
{
    char text[] = "";
    EXPECT_STREQ("", NextToken(text, ","));
    EXPECT_EQ(nullptr, NextToken(nullptr, ","));
}

TEST(NextToken, AnyDelimiterOfTheSetSplits)
{
    char text[] = "FILE=a\\b,1";
    EXPECT_STREQ("FILE", NextToken(text, "=,"));
    EXPECT_STREQ("a\\b", NextToken(nullptr, "=,"));
    EXPECT_STREQ("1", NextToken(nullptr, "=,"));
    EXPECT_EQ(nullptr, NextToken(nullptr, "=,"));
}

TEST(CopyBackward, MovesABlockUpInsideOneArray)
{
    char buf[] = "abcdef__";
    // The ranges overlap with the target above the source; copying upwards from the first byte
    // would give "abababab".
    CopyBackward(buf + 2, buf, 6);
    EXPECT_EQ(0, memcmp("ababcdef", buf, 8));
    char same[] = "xyz";
    CopyBackward(same, "abc", 0);
    EXPECT_STREQ("xyz", same);
}
