// The sample product's manifest through the parser: the records and the
// directories have the product's shape.
#include "manifest/InstallPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "tests/support/TempDir.h"
#include "tools/sample/SampleProduct.h"

namespace {

// Writes the sample product to disk and parses its manifest through a real file stream. The
// framework builds a new fixture for each test, so no plan carries over from one to the next.
class SampleProductPlan : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp skips the test body, so the tests never run on a plan that was
        // not filled.
        ASSERT_TRUE(WriteSampleProduct(dir.Path(), SampleOptions(), error)) << error;
        FileStream source(Str((dir.Path() / "manifest.txt").string().c_str()));
        ASSERT_TRUE(plan.Parse(source));
    }

    TempDir dir;
    InstallPlan plan;
};

TEST_F(SampleProductPlan, DirectoriesInFirstSeenOrderWithMidiMappingsLast)
{
    // Fatal because the fixed indexes below rely on it: 17 folders from the FILE lines, then the
    // one Parse appends.
    ASSERT_EQ(plan.directories.Count(), 18);
    EXPECT_STREQ(plan.directories[17].CStr(), "MIDI mappings");
    std::vector<std::string> firstSeen;
    std::set<std::string> seen;
    // Works out the expected folders without the parser's help, cutting each path at its last
    // backslash. This set is case-sensitive while the plan ignores case, so a folder spelled in
    // two ways in the sample would make the lists differ.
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
    // The first and last of the 27 names pin the order of the keys as well as their number.
    EXPECT_STREQ(plan.keys[0].CStr(), "PATH");
    EXPECT_STREQ(plan.keys[26].CStr(), "VIDEO");
    EXPECT_STREQ(plan.links[5].name.CStr(), "www.example.com");
    EXPECT_STREQ(plan.links[5].target.CStr(), "QUORVEX.HTM");
    EXPECT_TRUE(plan.links[6].desktop);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(plan.links[i].desktop) << i;
    // With no opener to copy, this icon file can only come from the line's own fourth field.
    EXPECT_STREQ(plan.extensions[2].iconFile.CStr(), "Uninstall.exe");
    EXPECT_TRUE(plan.extensions[2].opener.IsEmpty());
    EXPECT_STREQ(plan.extensions[0].iconFile.CStr(), "Editor.exe");
}

// A second parse appends its records; the directories stay unique but the
// MIDI mappings folder, which every parse appends.
TEST(Manifest, SecondParseAppendsItsRecords)
{
    const std::string text = "FILE=A\\B.TXT,1\r\nKEY=K\r\n";
    InstallPlan plan;
    // Each pass gets its own closed stream, as Parse requires, while the plan is kept.
    for (int i = 0; i < 2; ++i) {
        MemoryStream source(text.data(), static_cast<int>(text.size()));
        ASSERT_TRUE(plan.Parse(source));
    }
    ASSERT_EQ(plan.files.Count(), 2);
    EXPECT_STREQ(plan.files[1].path.CStr(), "A\\B.TXT");
    EXPECT_EQ(plan.keys.Count(), 2);
    // The second pass finds A already listed but appends the mappings folder again: two entries
    // after the first pass, three after the second.
    ASSERT_EQ(plan.directories.Count(), 3);
    EXPECT_STREQ(plan.directories[0].CStr(), "A");
    EXPECT_STREQ(plan.directories[1].CStr(), "MIDI mappings");
    EXPECT_STREQ(plan.directories[2].CStr(), "MIDI mappings");
}

}  // namespace
