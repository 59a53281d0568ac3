#include "install/InstallLog.h"

#include <gtest/gtest.h>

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

TEST(InstallLog, EarlierRecordsComeOnceEachInTheLogsOwnForm)
{
    const char earlierLog[] =
        "; Brenlo Setup LOG file\r\n; Please do not edit or delete this file...\r\n\r\n"
        "DIR=Test\r\nFILE=A.TXT\r\nFILE=Test\\B.DAT\r\nFILE=A.TXT\r\nKEY=PATH\r\nKEY=PATH\r\nEXT=EDI\r\n"
        "LINK=Quorvex,0,1\r\nLINK=Quorvex Editor,0,0\r\nLINK=Quorvex,0,1\r\n";
    MemoryStream source(earlierLog, static_cast<int>(sizeof earlierLog - 1));
    InstallPlan earlier;
    ASSERT_TRUE(earlier.Parse(source));
    TempDir dir;
    Str path(dir.File("Uninstall.log").c_str());
    FileStream log(path);
    ASSERT_TRUE(log.OpenWrite());
    WriteEarlierRecords(log, earlier);
    ASSERT_TRUE(log.Close());
    // The DIR lines are the caller's to write; everything else once.
    EXPECT_EQ("FILE=A.TXT\r\nFILE=Test\\B.DAT\r\nKEY=PATH\r\nEXT=EDI\r\nLINK=Quorvex,0,1\r\nLINK=Quorvex Editor,0,0\r\n",
              ReadWholeFile(path.CStr()));
}
