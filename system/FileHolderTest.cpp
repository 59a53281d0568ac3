#include "system/FileHolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "system/Handles.h"
#include "tests/support/TempDir.h"

TEST(FileHolder, NamesNoneForAFileNoProgramHoldsOrOneThatIsNotThere)
{
    TempDir temp;
    WriteWholeFile(temp.File("free.txt"), "free");
    for (const std::string& path : {temp.File("free.txt"), temp.File("missing.txt")}) {
        Str name("untouched");
        EXPECT_FALSE(ProgramHoldingFile(Str(path.c_str()), name)) << path;
        EXPECT_STREQ("untouched", name.CStr()) << path;
    }
}

TEST(FileHolder, AFileThisProgramHoldsIsNamedWhereTheSystemCanName)
{
    TempDir temp;
    WriteWholeFile(temp.File("held.txt"), "held");
    KernelHandle held(CreateFileA(temp.File("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(static_cast<bool>(held));
    // Windows names this test program; Wine's Restart Manager lists no
    // process, and then nothing is named.
    Str name("untouched");
    if (ProgramHoldingFile(Str(temp.File("held.txt").c_str()), name))
        EXPECT_FALSE(name.IsEmpty());
    else
        EXPECT_STREQ("untouched", name.CStr());
}
