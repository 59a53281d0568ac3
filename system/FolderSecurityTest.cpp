#include "system/FolderSecurity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <string>

#include "system/AccessRules.h"
#include "tests/support/TempDir.h"

// Wine keeps no permissions on files: a folder's descriptor reads back as
// Wine makes it up, whatever it was made with, so these tests hold what
// the system's own conversions and the folder calls show. The scenarios
// trap the calls that make each folder (tests/e2e/SecurityTest.cpp).

TEST(FolderSecurity, TheProtectionConvertsAndReadsBackAsItIsWritten)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(ProtectedFolderSddl(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(0, control & SE_DACL_PROTECTED);
    EXPECT_NE(0, control & SE_SELF_RELATIVE);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(3, list->AceCount);
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_STREQ(ProtectedFolderSddl(), text);
    LocalFree(text);
    LocalFree(descriptor);
}

TEST(FolderSecurity, ReadsAFolderAndNothingForAMissingOne)
{
    TempDir temp;
    Str sddl("untouched");
    EXPECT_FALSE(ReadFolderSecurity(temp.File("missing").c_str(), sddl));
    EXPECT_STREQ("untouched", sddl.CStr());
    ASSERT_TRUE(ReadFolderSecurity(temp.Path().string().c_str(), sddl));
    EXPECT_NE(std::string::npos, std::string(sddl.CStr()).find("D:")) << sddl.CStr();
    EXPECT_EQ(LetsUntrustedChange(sddl), IsFolderOpen(temp.Path().string().c_str())) << sddl.CStr();
    // The drive written alone is its root, not its current directory.
    Str root;
    ASSERT_TRUE(ReadFolderSecurity("C:", root));
    EXPECT_NE(std::string::npos, std::string(root.CStr()).find("D:")) << root.CStr();
}

TEST(FolderSecurity, MakesEveryMissingLevelAndRecordsOnlyThose)
{
    TempDir temp;
    ASSERT_TRUE(CreateDirectoryA(temp.File("Kept").c_str(), nullptr));
    DynArray<Str> created;
    std::string deep = temp.File("Kept\\A\\B");
    ASSERT_TRUE(CreateInstallDirectoryTree(deep.c_str(), &created));
    ASSERT_EQ(2, created.Count());
    EXPECT_STREQ(temp.File("Kept\\A").c_str(), created[0].CStr());
    EXPECT_STREQ(deep.c_str(), created[1].CStr());
    DWORD attributes = GetFileAttributesA(deep.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);

    // An existing folder: true, nothing made, nothing recorded.
    ASSERT_TRUE(CreateInstallDirectoryTree(temp.File("Kept").c_str(), &created));
    EXPECT_EQ(2, created.Count());
    // Under a file: nothing.
    HANDLE file = CreateFileA(temp.File("file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    EXPECT_FALSE(CreateInstallDirectoryTree(temp.File("file\\A").c_str(), &created));
    EXPECT_EQ(2, created.Count());
}
