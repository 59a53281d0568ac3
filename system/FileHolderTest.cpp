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

TEST(FileHolder, HeldOpenOnlyWhileAProgramKeepsOthersFromWriting)
{
    TempDir temp;
    WriteWholeFile(temp.File("file.txt"), "bytes");
    CreateDirectoryA(temp.File("folder").c_str(), nullptr);
    const Str file(temp.File("file.txt").c_str());
    struct Case {
        const char* name;
        DWORD share;
        bool held;
    } cases[] = {
        {"no sharing", 0, true},
        {"readers only", FILE_SHARE_READ, true},
        {"readers and deleters", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
        {"readers and writers, as a C library reads", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const Case& c : cases) {
        KernelHandle holder(
            CreateFileA(file.CStr(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(static_cast<bool>(holder)) << c.name;
        EXPECT_EQ(c.held, FileHeldOpen(file)) << c.name;
    }
    // Free again, untouched; refused for other reasons is not held.
    EXPECT_FALSE(FileHeldOpen(file));
    EXPECT_EQ("bytes", ReadWholeFile(temp.File("file.txt")));
    ASSERT_TRUE(SetFileAttributesA(file.CStr(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(FileHeldOpen(file));
    SetFileAttributesA(file.CStr(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FileHeldOpen(Str(temp.File("folder").c_str())));
    EXPECT_FALSE(FileHeldOpen(Str(temp.File("missing.txt").c_str())));
}
