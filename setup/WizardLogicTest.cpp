// The wizard's logic around the windows: the folder pickers' path rules
// (through a stand-in for the shell's picker) and the pages' number format.
#include <gtest/gtest.h>

#include "setup/FolderBrowser.h"
#include "setup/MenuFolderPage.h"
#include "setup/SummaryPage.h"

namespace {

// Replaces the shell's window with a fixed answer and records what Browse passes to Pick, so the
// path handling on both sides of the picker can be checked without a user.
class FakePicker : public FolderBrowser {
public:
    FakePicker(bool menuMode, const char* root, const char* choice)
        : FolderBrowser(menuMode, Str(root)), choice(choice)
    {
    }

    Str seenRoot;
    Str seenInitial;
    HWND seenOwner = nullptr;
    int shown = 0;

protected:
    bool Pick(const Str& rootPath, const Str& initialSelection, Str& chosen) override
    {
        ++shown;
        seenRoot = rootPath;
        seenInitial = initialSelection;
        seenOwner = Owner();
        // A null choice plays the Cancel button: chosen is left alone and false is returned.
        if (choice == nullptr)
            return false;
        chosen = Str(choice);
        return true;
    }

private:
    // Only the pointer is kept, so the text must outlive the picker; the tests pass string
    // literals.
    const char* choice;
};

// There is no backslash at the end, so the expected initial paths show that Browse adds the
// separator.
const char programs[] = "C:\\users\\u\\Start Menu\\Programs";

}  // namespace

TEST(FolderBrowser, InstallDirectoryMode)
{
    // Trailing backslashes are cut from the choice, however many there are: "D:\" becomes "D:" and
    // the doubled one in the third row goes entirely.
    const struct {
        const char* initial;
        const char* choice;  // null: cancelled
        int code;
        const char* result;
    } cases[] = {
        {"C:\\Program Files\\Quorvex", "D:\\Games", 1, "D:\\Games"},
        {"C:\\Program Files\\Quorvex", "D:\\", 1, "D:"},
        {"x", "E:\\deep\\dir\\\\", 1, "E:\\deep\\dir"},
        {"C:\\Q", nullptr, 2, ""},
    };
    for (const auto& c : cases) {
        FakePicker picker(false, "", c.choice);
        EXPECT_EQ(c.code, picker.Browse(Str(c.initial), GetDesktopWindow())) << c.initial;
        // The picker belongs to the window it was opened from.
        EXPECT_EQ(GetDesktopWindow(), picker.seenOwner);
        EXPECT_STREQ("", picker.seenRoot.CStr());  // the whole machine
        EXPECT_STREQ(c.initial, picker.seenInitial.CStr());
        // The cancelled row skips this comparison; the result after a cancel is checked in
        // CancelKeepsTheLastResult.
        if (c.code == 1) {
            EXPECT_STREQ(c.result, picker.Result().CStr());
        }
    }
}

TEST(FolderBrowser, MenuModeIsRelativeToTheProgramsFolder)
{
    // On the way in, the relative folder is appended to the programs folder; on the way out, that
    // prefix and any trailing backslash are cut. Choosing the programs folder itself therefore
    // gives an empty result, yet still code 1, as it is a valid choice and not a cancel.
    const struct {
        const char* initial;
        const char* expectedInitial;
        const char* choice;
        const char* result;
    } cases[] = {
        {"", "C:\\users\\u\\Start Menu\\Programs\\", "C:\\users\\u\\Start Menu\\Programs\\Accessories", "Accessories"},
        {"Games", "C:\\users\\u\\Start Menu\\Programs\\Games", "C:\\users\\u\\Start Menu\\Programs\\Games\\Cards\\",
         "Games\\Cards"},
        {"", "C:\\users\\u\\Start Menu\\Programs\\", "C:\\users\\u\\Start Menu\\Programs", ""},
    };
    for (const auto& c : cases) {
        FakePicker picker(true, programs, c.choice);
        ASSERT_EQ(1, picker.Browse(Str(c.initial), nullptr));
        EXPECT_STREQ(programs, picker.seenRoot.CStr());
        EXPECT_STREQ(c.expectedInitial, picker.seenInitial.CStr());
        EXPECT_STREQ(c.result, picker.Result().CStr()) << c.choice;
    }
}

TEST(FolderBrowser, CancelKeepsTheLastResult)
{
    FakePicker first(false, "", "D:\\Games");
    ASSERT_EQ(1, first.Browse(Str("C:\\"), nullptr));
    // A separate picker that never had a choice, so its result must still be empty, and its cancel
    // must not touch the first picker's.
    FakePicker cancelled(false, "", nullptr);
    EXPECT_EQ(2, cancelled.Browse(Str("C:\\"), nullptr));
    EXPECT_STREQ("", cancelled.Result().CStr());
    EXPECT_STREQ("D:\\Games", first.Result().CStr());
}

TEST(MenuFolderPage, ProductFolderGoesInsideThePickedOne)
{
    // With an empty parent the name stands alone, without a leading backslash that would spoil a
    // relative path.
    EXPECT_STREQ("Quorvex", MenuFolderInside(Str(""), Str("Quorvex")).CStr());
    EXPECT_STREQ("Accessories\\Quorvex", MenuFolderInside(Str("Accessories"), Str("Quorvex")).CStr());
}

TEST(SummaryPage, SizesShowWithTwoDecimals)
{
    EXPECT_STREQ("0.00", FormatMegabytes(0).CStr());
    EXPECT_STREQ("12.50", FormatMegabytes(12.5).CStr());
    // The third decimal is rounded, not cut: .567 becomes .57.
    EXPECT_STREQ("1234.57", FormatMegabytes(1234.567).CStr());
    EXPECT_STREQ("3.50", FormatMegabytes(3.5f).CStr());
    EXPECT_STREQ("0.00", FormatBytes(0).CStr());
    // A megabyte is 1024 * 1024 bytes here, so 1572864 / 1048576 = 1.5.
    EXPECT_STREQ("1.50", FormatBytes(1572864).CStr());
    // 5 GB does not fit in 32 bits, so this fails if the size is narrowed on the way; 5 * 1024 =
    // 5120.
    EXPECT_STREQ("5120.00", FormatBytes(int64_t(5) << 30).CStr());
}
