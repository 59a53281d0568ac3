#include "install/InstallLog.h"

#include <gtest/gtest.h>

#include "core/Product.h"
#include "manifest/InstallPlan.h"
#include "streams/FileStream.h"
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
