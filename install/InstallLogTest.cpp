#include "install/InstallLog.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/Product.h"
#include "manifest/InstallPlan.h"
#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "tests/support/TempDir.h"

TEST(InstallLog, HeaderLines)
{
    TempDir dir;
    Str path(dir.File("Uninstall.log").c_str());
    FileStream log(path);
    ASSERT_TRUE(log.OpenWrite());
    WriteLogHeader(log);
    log.WriteLine(CreatedDirectoryLine(Str(InstallDirEntry)));
    log.WriteLine(CreatedDirectoryLine(Str("MIDI mappings")));
    log.WriteLine(Str(product::MidiMappingsLogLine));
    ASSERT_TRUE(log.Close());
    EXPECT_EQ("; Brenlo Setup LOG file\r\n; Please do not edit or delete this file...\r\n\r\n"
              "DIR=.\r\nDIR=MIDI mappings\r\nFILE=MIDI mappings\\foo.qmm\r\n",
              ReadWholeFile(path.CStr()));
}

TEST(InstallLog, LinkArgumentsTakeTheInstallDirectoryAndNothingElse)
{
    const struct {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"-play Database\\Database.kyb", "-play Database\\Database.kyb"},
        {"%s\\Database\\Database.kyb", "C:\\Q\\Database\\Database.kyb"},
        {"-a %s -b %s", "-a C:\\Q -b C:\\Q"},
        {"100%%", "100%"},
        // Never a format: conversions that would read missing arguments stay text.
        {"%d %n %x %s%", "%d %n %x C:\\Q%"},
        {"%", "%"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.expected, ExpandLinkArguments(Str(c.arguments), Str("C:\\Q")).CStr()) << c.arguments;
}

namespace {

// The lines of EarlierRecords for a log's text, each with its CR LF.
std::string EarlierLines(const char* text, const char* earlierMenu)
{
    MemoryStream source(text, static_cast<int>(strlen(text)));
    InstallPlan earlier;
    if (!earlier.Parse(source))
        return "<not parsed>";
    DynArray<Str> lines;
    EarlierRecords(earlier, Str(earlierMenu), lines);
    std::string out;
    for (int i = 0; i < lines.Count(); ++i)
        out += std::string(lines[i].CStr()) + "\r\n";
    return out;
}

}  // namespace

TEST(InstallLog, EarlierRecordsComeOnceEachInTheLogsOwnForm)
{
    const char* header = "; Brenlo Setup LOG file\r\n; Please do not edit or delete this file...\r\n\r\n";
    const struct {
        const char* log;
        const char* expected;
    } cases[] = {
        // An older Setup's log names no folder: its links were made in the
        // product's MENU value of then. The DIR lines are the caller's to
        // write; everything else once.
        {"DIR=Test\r\nFILE=A.TXT\r\nFILE=Test\\B.DAT\r\nFILE=A.TXT\r\nKEY=PATH\r\nKEY=PATH\r\nEXT=EDI\r\n"
         "LINK=Quorvex,0,1\r\nLINK=Quorvex Editor,0,0\r\nLINK=Quorvex,0,1\r\n",
         "FILE=A.TXT\r\nFILE=Test\\B.DAT\r\nKEY=PATH\r\nEXT=EDI\r\nMENU=Old, Menu\r\nLINK=Quorvex,0,1\r\n"
         "LINK=Quorvex Editor,0,0\r\n"},
        // Links of two folders: each folder once, with its own links, the
        // same name in both kept in both.
        {"MENU=Quorvex\r\nLINK=Quorvex Editor,0,0\r\nLINK=Quorvex,0,1\r\nMENU=Brenlo Apps\\Quorvex\r\n"
         "LINK=Quorvex Editor,0,0\r\nMENU=Quorvex\r\nLINK=Quorvex Editor,0,0\r\nLINK=Uninstall Quorvex,0,0\r\n",
         "MENU=Quorvex\r\nLINK=Quorvex Editor,0,0\r\nLINK=Quorvex,0,1\r\nLINK=Uninstall Quorvex,0,0\r\n"
         "MENU=Brenlo Apps\\Quorvex\r\nLINK=Quorvex Editor,0,0\r\n"},
        // A MENU line names the folder whole, commas and all; an empty one
        // is the Programs folder itself.
        {"MENU=\r\nLINK=A,0,0\r\nLINK=B,0,0\r\n", "MENU=\r\nLINK=A,0,0\r\nLINK=B,0,0\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, EarlierLines((std::string(header) + c.log).c_str(), "Old, Menu")) << c.log;
}

TEST(InstallLog, MenuLinesGiveTheirFolderToTheLinksAfterThem)
{
    const char text[] = "LINK=A,0,0\r\nMENU=Brenlo, Apps\\Q\r\nLINK=B,0,1\r\nMENU=\r\nLINK=C,1,0\r\n";
    MemoryStream source(text, static_cast<int>(sizeof text - 1));
    InstallPlan plan;
    ASSERT_TRUE(plan.Parse(source));
    ASSERT_EQ(3, plan.links.Count());
    EXPECT_FALSE(plan.links[0].menuFolderKnown);
    EXPECT_TRUE(plan.links[1].menuFolderKnown);
    EXPECT_STREQ("Brenlo, Apps\\Q", plan.links[1].menuFolder.CStr());
    EXPECT_TRUE(plan.links[1].desktop);
    EXPECT_TRUE(plan.links[2].menuFolderKnown);
    EXPECT_STREQ("", plan.links[2].menuFolder.CStr());
    EXPECT_TRUE(plan.links[2].pif);
}
