/*
 * Checks the numbered texts of the built Setup.exe, and the copy held by the test program itself,
 * against one expected table, and checks which file names select the install role. The fixture
 * maps Setup.exe as data, so its texts are read without running it. One test goes from the table
 * to the module and another from the module back to the table, so a changed, missing or extra text
 * fails. The tests outside the fixture call LoadText and IsInstallRole directly.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "setup/SetupApp.h"
#include "setup/resources/Resource.h"
#include "system/Paths.h"
#include "win/Text.h"

namespace {

// The product's numbered texts, as the user must see them.
const std::map<unsigned, std::string> ExpectedTexts = {
    {57344, "Quorvex"},
    {57349, "Setup"},
    {57350, "Uninstall"},
    {57351, "Setup.exe"},
    {57352, "Uninstall.exe"},
    {57354, "Uninstall.log"},
    {57355, "."},
    {57356, "C:\\Program Files\\Quorvex"},
    {57357, "Quorvex"},
    {57358, "PATH"},
    {57359, "MENU"},
    {57360, "Software/Brenlo/Quorvex/"},
    {57361, "BPATH"},
    {57362, "DBP0"},
    {57363, "Setup.pak"},
    {57364, " File"},
    {57379, "Do you really want to uninstall Quorvex ?"},
    {57380, "Uninstall confirm"},
    {57381, "Uninstallation aborted. No previous installation of the Quorvex detected..."},
    {57382, "Uninstall error"},
    {57383, "A file required by installation is missing... Installation aborted."},
    {57384, "Setup error"},
    {57385, "A file required by uninstallation is missing... Uninstallation aborted."},
    {57386, "Uninstall error"},
    {57387, "Installation aborted. The Quorvex has not been properly installed..."},
    {57388, "Setup error"},
    {57389, "Do you really want to exit Quorvex setup ?"},
    {57390, "Exit setup"},
    {57391, " already exist. Install here anyway ?"},
    {57392, "Create directory"},
    {57393, "Installation completed with success.\n\n  Have fun with da Quorvex..."},
    {57394, "Setup end"},
    {57395, " not created..."},
    {57396, "Copy to "},
    {57397, "Copying "},
    {57398, "Cannot open "},
    {57399, "Cannot create "},
    {57400, "Error reading "},
    {57401, "Error writing "},
    {57402, "Error"},
    {57403, "Select a folder for menu:"},
    {57404, "Select a directory for install:"},
    {57405, "&Quit"},
    {57409, "If you install the example database without\nthe media files, you'll be able to use it but\n"
            "editing it will be impossible."},
    {57410, "Remark..."},
    {57411, "You need to install the example database to be\nable to watch the real time video demonstration."},
    {57412, "Attention..."},
    {57413, "The selected drive seems to be too full for installation.\nDo you want to use these options anyway ?"},
    {57414, "Not enough space !"},
    {57420, "Please type the directory where the Quorvex will be installed..."},
    {57421, " is not a full path. Please type it with its drive, as C:\\Program Files\\Quorvex..."},
    {57422, " is only a drive. Please type a directory on it, as C:\\Quorvex..."},
    {57423, " is on the network. Please install on a drive of this computer..."},
    {57424, " is a device path. Please type a plain path, as C:\\Quorvex..."},
    {57425, " holds a character that Windows forbids in names ( < > : \" | ? * )..."},
    {57426, " holds a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1, LPT1...)..."},
    {57427, " holds a name made only of dots, or a name ending with a dot or a blank..."},
    {57428, " holds a name longer than the 255 characters Windows takes..."},
    {57429, " is the root of a drive. Please install in a directory of its own..."},
    {57430, " is the Windows directory or inside it. Please choose another directory..."},
    {57431, " is the Program Files directory itself. Please install in a directory inside it..."},
    {57432, " is one of your own folders (profile, Desktop, Documents, Start Menu). Please install in a directory of its own..."},
    {57433, " holds this setup or lies inside its directory. Please choose a directory elsewhere..."},
    {57434, " is %d character(s) too long: some files of the Quorvex would pass the 260 characters Windows takes for a path..."},
    {57435, "Install directory"},
    {57436, " is not a folder inside the Start Menu's programs folder. Please type a folder name, as Quorvex..."},
    {57437, " is %d character(s) too long: some shortcuts would pass the 260 characters Windows takes for a path..."},
    {57438, "Start Menu folder"},
    {57440, "Quorvex is already installed in "},
    {57441, ".\nIt will be uninstalled now, before it is installed here. Install here anyway ?"},
    {57442, "Move installation"},
    {57443, "\n\nThe installation in "},
    {57444, " must be finished before the Quorvex is installed in another directory."},
    {57480, " is the Startup folder or inside it: everything in it would run at every logon. Please choose another directory..."},
    {57481, " is a folder of the system's (Music, Pictures, Downloads, Fonts...). Please install in a directory of its own..."},
    {57482, " is the Startup folder or inside it: its shortcuts would run at every logon. Please type another folder, as Quorvex..."},
    {57483, " is a folder of the system's (Administrative Tools...). Please type a folder of its own, as Quorvex..."},
    {57460, "Cannot delete "},
    {57461, "... If the Quorvex is running, please close it and press Retry."},
    {57462, "Some files were in use. Restart your computer to finish the uninstallation..."},
    {57463, "Some files could not be deleted. Run the uninstallation again to finish it..."},
    {57464, "... It is in use by %s: please close it and press Retry."},
    {57490, " already exist."},
    {57491, " Users who are not administrators can change the files in it, and so the Quorvex installed there."},
    {57492, " Quorvex %s is installed in it, and this CD holds version %s."},
    {57493, " An earlier Quorvex without a version number is installed in it, and this CD holds version %s."},
    {57494, " Install here anyway ?"},
    {57495, "Quorvex %s is installed in %s. This CD holds the older version %s: installing it replaces the newer files with older ones."},
    {57496, "\nInstall the older version anyway ?"},
    {57497, "Older version"},
    {57500, "Quorvex Engine size"},
    {57501, "Quorvex Editor size"},
    {57502, "Example media files size"},
    {57503, "Example database size"},
    {57504, "Real time Quorvex video clip size"},
    {57505, "MPEG Quorvex video clip size"},
    {57506, "Quorvex Setup, by Brenlo"},
};

// Setup.exe must stand in the directory that ModuleDirectory reports, or the tests of the fixture
// fail as they set up.
std::string SetupExePath()
{
    Str dir;
    // An ASSERT_ macro returns without a value and would not compile in a function that returns a
    // string, so a failure is recorded here and the path is still built.
    EXPECT_TRUE(ModuleDirectory(dir));
    return std::string(dir.CStr()) + "\\Setup.exe";
}

// A number without a text gives an empty string, so callers cannot tell a missing text from an
// empty one.
std::string LoadFrom(HMODULE module, unsigned id)
{
    char buffer[1024];
    // The size includes the closing null, so at most 1023 characters come back. A longer text
    // would be cut and then compare unequal.
    int n = LoadStringA(module, id, buffer, sizeof buffer);
    // The length comes from the call's result: with n at 0 nothing of the uninitialised buffer is
    // read.
    return std::string(buffer, n > 0 ? n : 0);
}

// Called once for each resource name; blocks carries the address of the caller's vector through
// the enumeration.
BOOL CALLBACK CollectBlock(HMODULE, LPCSTR, LPSTR name, LONG_PTR blocks)
{
    // A name is either a number packed into the pointer or a real string. Only a number can be a
    // block of texts, and reading it as a string would follow an invalid pointer.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<unsigned>*>(blocks)->push_back(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    // FALSE would stop the enumeration after the first block.
    return TRUE;
}

// Each test gets its own fixture object, and so its own load and release of Setup.exe.
class SetupProgram : public testing::Test {
protected:
    void SetUp() override
    {
        // Mapped as a data file, the program's entry point does not run and its imports are not
        // resolved, yet its resources can be read.
        module = LoadLibraryExA(SetupExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // A fatal failure here skips the test body. With a null module the resource calls would
        // look in the test program instead and could pass for the wrong file.
        ASSERT_NE(nullptr, module) << SetupExePath();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so module can still be null.
        if (module != nullptr)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

}

TEST_F(SetupProgram, EveryNumberedTextLoadsExactly)
{
    for (const auto& [id, text] : ExpectedTexts) {
        SCOPED_TRACE(id);
        // A mismatch does not end the loop, so one run reports every wrong text, with its number
        // from the trace.
        EXPECT_EQ(text, LoadFrom(module, id));
    }
}

TEST_F(SetupProgram, HoldsNoOtherTexts)
{
    // Texts are stored in blocks of 16 numbers; every number of every block
    // is either one of the product's texts or empty.
    std::vector<unsigned> blocks;
    // Resource type 6 is the string table, whose resource names are block numbers.
    ASSERT_TRUE(EnumResourceNamesA(module, MAKEINTRESOURCEA(6), CollectBlock, reinterpret_cast<LONG_PTR>(&blocks)));
    ASSERT_FALSE(blocks.empty());
    int seen = 0;
    for (unsigned block : blocks) {
        // Block b holds the numbers from (b - 1) * 16 to b * 16 - 1. Block 3585 covers 57344 to
        // 57359, and 57506 falls in block 3595, which covers 57504 to 57519.
        for (unsigned id = (block - 1) * 16; id < block * 16; ++id) {
            std::string text = LoadFrom(module, id);
            // Gaps in a stored block, such as 57345, load as empty and are not counted.
            if (text.empty())
                continue;
            ++seen;
            auto expected = ExpectedTexts.find(id);
            ASSERT_NE(ExpectedTexts.end(), expected) << "unexpected text " << id << ": " << text;
        }
    }
    // Each counted number was found in the table and visited once, so equal counts mean that no
    // expected text is absent.
    EXPECT_EQ(static_cast<int>(ExpectedTexts.size()), seen);
}

TEST(SetupTexts, TheTestsOwnTableIsTheProgramsTable)
{
    // ShowMessageBox and the role choice below read this program's copy.
    for (const auto& [id, text] : ExpectedTexts) {
        SCOPED_TRACE(id);
        // The temporary returned by LoadText lives until the comparison is over, so its character
        // pointer stays valid.
        EXPECT_EQ(text, LoadText(id).CStr());
    }
}

TEST(SetupTexts, LoadTextOfAMissingNumberIsEmpty)
{
    // A gap inside a block that exists, between 57352 and 57354.
    EXPECT_TRUE(LoadText(57353).IsEmpty());
    // A number from block 1, where the table has no texts at all.
    EXPECT_TRUE(LoadText(1).IsEmpty());
}

TEST(SetupRole, InstallOnlyUnderTheNameSetupExeInAnyCase)
{
    struct Case {
        const char* name;
        bool install;
    };
    // The whole name must match: the refused names include one a letter short, one with a letter
    // in front, one with a leading blank, one with a further extension and the empty name.
    const Case cases[] = {
        {"Setup.exe", true},      {"SETUP.EXE", true},       {"setup.exe", true},  {"sEtUp.ExE", true},
        {"Uninstall.exe", false}, {"Setup1.exe", false},     {"", false},          {"Setup.exe.bak", false},
        {"Setup", false},         {" Setup.exe", false},     {"Setup.ex", false},  {"XSetup.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.install, IsInstallRole(c.name));
    }
}
