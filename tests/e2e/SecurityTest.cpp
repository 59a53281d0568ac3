// The permissions of the folders Setup makes for an installation. Wine
// keeps no security descriptor on a file (a folder's reads back as Wine
// makes it up, whatever it was made with), so the scenarios stop Setup at
// each call that makes a folder (tests/e2e/CallTrap.h) and read the
// descriptor it passes: a folder that gets the protection gets it as it is
// made, before anything can be put into it. Wine's made-up descriptor lets
// its user change every folder, so every place reads as open here, and
// every folder Setup makes is protected.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "core/Product.h"
#include "system/AccessRules.h"
#include "system/FolderSecurity.h"
#include "tests/e2e/CallTrap.h"
#include "tests/e2e/Install.h"

using namespace scenario;

namespace {

// One call of CreateDirectoryA, through which Setup makes its folders: the
// folder and the descriptor it was
// given, as SDDL ("none" without one).
struct FolderMade {
    std::string path;
    std::string sddl;
};

// The program's text at address, in its code page (UTF-8, as this
// program's).
std::string RemoteText(const CallTrap& trap, DWORD64 address)
{
    std::string text;
    char c = 0;
    while (text.size() < 1024 && trap.Read(address + text.size(), &c, sizeof c) && c != 0)
        text += c;
    return text;
}

// The descriptor of the call's security attributes at address, read from
// the program: a self-relative one (what Setup builds) has no pointers, so
// its bytes read whole are the descriptor.
std::string RemoteDescriptor(const CallTrap& trap, DWORD64 attributes)
{
    if (attributes == 0)
        return "none";
    SECURITY_ATTRIBUTES sa = {};
    if (!trap.Read(attributes, &sa, sizeof sa))
        return "<unreadable attributes>";
    DWORD64 at = reinterpret_cast<DWORD64>(sa.lpSecurityDescriptor);
    if (at == 0)
        return "none";
    SECURITY_DESCRIPTOR_RELATIVE header = {};
    if (!trap.Read(at, &header, sizeof header))
        return "<unreadable descriptor>";
    if ((header.Control & SE_SELF_RELATIVE) == 0)
        return "<absolute descriptor>";
    // The descriptor ends where its last part does.
    size_t size = sizeof header;
    for (DWORD offset : {header.Dacl, header.Sacl}) {
        ACL acl = {};
        if (offset != 0 && trap.Read(at + offset, &acl, sizeof acl))
            size = std::max<size_t>(size, offset + acl.AclSize);
    }
    for (DWORD offset : {header.Owner, header.Group}) {
        BYTE sid[2] = {};
        if (offset != 0 && trap.Read(at + offset, sid, sizeof sid))
            size = std::max<size_t>(size, offset + 8 + 4 * sid[1]);
    }
    std::vector<BYTE> bytes(size);
    if (!trap.Read(at, bytes.data(), size))
        return "<unreadable descriptor>";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            bytes.data(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return "<not a descriptor>";
    std::string sddl = text;
    LocalFree(text);
    return sddl;
}

// Lets the program run on from its next action, recording each folder it
// makes, until the call that makes last; true when that call came.
bool RecordFoldersUntil(CallTrap& trap, const std::string& last, std::vector<FolderMade>& made)
{
    return trap.StopAt(
        "kernel32.dll", "CreateDirectoryA",
        [&] {
            made.push_back({RemoteText(trap, trap.Argument(0)), RemoteDescriptor(trap, trap.Argument(1))});
            return _stricmp(made.back().path.c_str(), last.c_str()) == 0;
        },
        120000);
}

class FolderSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = MissingSample();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ClearProductRegistry();
        ASSERT_TRUE(CopySampleCd(cd.Path()));
    }
    void TearDown() override
    {
        ClearProductRegistry();
        RemoveTree(ProgramsFolder() + "\\" + PRODUCT_DEFAULT_MENU_FOLDER);
        DeleteFileA((DesktopFolder() + "\\Quorvex.lnk").c_str());
    }

    ScratchDir cd{"cd"};
    ScratchDir target{"target"};
};

}  // namespace

// The install directory and the folder the wizard makes above it, each
// with the protection in the call that makes it.
TEST_F(FolderSecurity, TheWizardMakesTheInstallDirectoryAndTheFolderAboveItProtected)
{
    std::string above = target.File("Brenlo Apps");
    std::string dir = above + "\\Quorvex";
    Str place;
    ASSERT_TRUE(ReadFolderSecurity(target.Path().c_str(), place));
    ASSERT_TRUE(PassesOnUntrustedChange(place)) << "Wine's folder reads closed: " << place.CStr();

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    run.Type(IDC_FOLDER_TEXT, dir);
    std::vector<FolderMade> made;
    {
        CallTrap trap(run.Pid());
        ASSERT_TRUE(trap.Attached());
        run.Next();
        ASSERT_TRUE(RecordFoldersUntil(trap, dir, made));
    }
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ(above, made[0].path);
    EXPECT_EQ(dir, made[1].path);
    for (const FolderMade& f : made)
        EXPECT_EQ(ProtectedFolderSddl(), f.sddl) << f.path;
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    EXPECT_TRUE(IsDirectory(dir));
    run.Cancel();
    EXPECT_EQ("Do you really want to exit Quorvex setup ?", run.AnswerBox(IDYES));
}

// An existing folder that users can change: the question says so, the
// install goes on there, the folder itself is never made or changed, and
// the folders the install makes inside it are protected.
TEST_F(FolderSecurity, AnOpenExistingFolderIsNamedAndOnlyTheFoldersMadeInsideItAreProtected)
{
    std::string dir = target.File("Shared Quorvex");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    ASSERT_TRUE(IsFolderOpen(dir.c_str())) << "Wine's folder reads closed";

    SetupRun run(cd.Path());
    ASSERT_TRUE(WizardToInstallDir(run));
    run.Type(IDC_FOLDER_TEXT, dir);
    run.Next();
    robot::MessageBoxView box;
    ASSERT_TRUE(run.Box(box));
    EXPECT_EQ("Create directory", box.caption);
    EXPECT_EQ(dir +
                  " already exist. Users who are not administrators can change the files in it, and so the Quorvex "
                  "installed there. Install here anyway ?",
              box.text);
    robot::Answer(box, IDYES);
    robot::WaitGone(box.window);
    ASSERT_EQ(PageKind::MenuFolder, KindOf(run.Page()));
    run.Next();
    ASSERT_EQ(PageKind::Components, KindOf(run.Page()));
    ChooseComponents(run, NothingOptional);
    ASSERT_EQ(PageKind::Summary, KindOf(run.Page()));

    // The manifest's first folder, Test\Images, is made with its parent.
    std::vector<FolderMade> made;
    CallTrap trap(run.Pid());
    ASSERT_TRUE(trap.Attached());
    run.Next();
    ASSERT_TRUE(RecordFoldersUntil(trap, dir + "\\Test\\Images", made));
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ(dir + "\\Test", made[0].path);
    for (const FolderMade& f : made)
        EXPECT_EQ(ProtectedFolderSddl(), f.sddl) << f.path;
    EXPECT_TRUE(trap.Kill());
}

