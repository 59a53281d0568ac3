#include "system/Registry.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <random>
#include <string>

#include "core/Product.h"

namespace {

// A key of the test's own beneath HKEY_CURRENT_USER\Software, removed with
// everything in it when the test ends. The layer under test gets it as its
// root, so no test touches a key that was there before.
class ScratchKey {
public:
    ScratchKey()
    {
        std::random_device random;
        name = "Software\\KitRegistryTest-" + std::to_string(random());
        RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    ~ScratchKey()
    {
        RegCloseKey(key);
        RegDeleteTreeA(HKEY_CURRENT_USER, name.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, name.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY Get() const { return key; }

    // Direct access with backslash paths, independent of the layer.
    bool KeyExists(const std::string& sub) const
    {
        HKEY k;
        if (RegOpenKeyExA(key, sub.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }
    void MakeKey(const std::string& sub) const
    {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(key, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void SetRaw(const std::string& sub, const char* value, const void* data, DWORD size, DWORD type = REG_SZ) const
    {
        ASSERT_EQ(RegSetKeyValueA(key, sub.empty() ? nullptr : sub.c_str(), value, type, data, size),
                  ERROR_SUCCESS);
    }
    void Set(const std::string& sub, const char* value, const std::string& text) const
    {
        SetRaw(sub, value, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    // The stored bytes of a value, or "<missing>".
    std::string Raw(const std::string& sub, const char* value, DWORD* type = nullptr) const
    {
        char data[1024];
        DWORD size = sizeof data;
        if (RegGetValueA(key, sub.empty() ? nullptr : sub.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, type, data,
                         &size) != ERROR_SUCCESS)
            return "<missing>";
        return std::string(data, size);
    }

private:
    std::string name;
    HKEY key = nullptr;
};

}  // namespace

TEST(RegistryValueName, IsTheTextAfterTheLastSlash)
{
    EXPECT_STREQ(RegistryValueName("Software/Brenlo/Quorvex/PATH").CStr(), "PATH");
    EXPECT_STREQ(RegistryValueName("Software/Brenlo/Quorvex/").CStr(), "");
    EXPECT_STREQ(RegistryValueName("PATH").CStr(), "PATH");
}

TEST(RegistryWriteString, CreatesTheKeysAndStoresATerminatedString)
{
    struct Case {
        const char* path;
        const char* key;    // backslash form, "" for the root
        const char* value;  // null for the default value
    };
    const Case cases[] = {
        {"a/b/c/", "a\\b\\c", nullptr},
        {"a/b/PATH", "a\\b", "PATH"},
        {"Direct", "", "Direct"},
        {"Software/Brenlo/Quorvex/MENU", "Software\\Brenlo\\Quorvex", "MENU"},
        {"With Blank/Name With Blank", "With Blank", "Name With Blank"},
    };
    ScratchKey scratch;
    for (const Case& c : cases) {
        Str text(("text of " + std::string(c.path)).c_str());
        EXPECT_TRUE(RegistryWriteString(c.path, text, scratch.Get())) << c.path;
        DWORD type = 0;
        EXPECT_EQ(scratch.Raw(c.key, c.value, &type), std::string(text.CStr()) + '\0') << c.path;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << c.path;

        Str back("stale");
        RegistryReadString(c.path, back, scratch.Get());
        EXPECT_STREQ(back.CStr(), text.CStr()) << c.path;
    }
    // The second write to a/b/c/ overwrites, and leaves its neighbours alone.
    EXPECT_TRUE(RegistryWriteString("a/b/c/", "again", scratch.Get()));
    EXPECT_EQ(scratch.Raw("a\\b\\c", nullptr), std::string("again") + '\0');
    EXPECT_EQ(scratch.Raw("a\\b", "PATH"), std::string("text of a/b/PATH") + '\0');
}

TEST(RegistryReadString, GivesEmptyTextWhenTheValueCannotBeRead)
{
    ScratchKey scratch;
    scratch.MakeKey("Software\\Brenlo");
    scratch.Set("Present", "Other", "x");
    scratch.Set("Long", "TooLong", std::string(RegistryValueBufferSize, 'L'));
    std::string unterminated(RegistryValueBufferSize, 'U');
    scratch.SetRaw("Long", "Unterminated", unterminated.data(), static_cast<DWORD>(unterminated.size()));

    const char* cases[] = {
        "Software/Brenlo/Quorvex/PATH",  // Brenlo exists, Quorvex does not
        "Present/Missing",
        "Present/",                      // no default value
        "Long/TooLong",                  // one byte past the buffer with the terminator
        "Long/Unterminated",             // fills the buffer, no terminator
        "Missing",
    };
    for (const char* path : cases) {
        Str out("stale text");
        RegistryReadString(path, out, scratch.Get());
        EXPECT_STREQ(out.CStr(), "") << path;
    }
    // The failed reads changed nothing.
    EXPECT_FALSE(scratch.KeyExists("Software\\Brenlo\\Quorvex"));
    EXPECT_EQ(scratch.Raw("Long", "TooLong").size(), static_cast<size_t>(RegistryValueBufferSize) + 1);
}

TEST(RegistryReadString, ReadsTheLongestTextThatFits)
{
    ScratchKey scratch;
    std::string longest(RegistryValueBufferSize - 1, 'k');
    ASSERT_TRUE(RegistryWriteString("k/v", longest.c_str(), scratch.Get()));
    Str out;
    RegistryReadString("k/v", out, scratch.Get());
    EXPECT_EQ(std::string(out.CStr()), longest);
}

TEST(RegistryReadString, ReadsAValueWithoutKeysDirectlyInTheRoot)
{
    ScratchKey scratch;
    scratch.Set("", "TopLevel", "in the root");
    scratch.Set("TopLevel", "", "a key of the same name");
    Str out;
    RegistryReadString("TopLevel", out, scratch.Get());
    EXPECT_STREQ(out.CStr(), "in the root");
}

TEST(RegistryNumber, IsADwordThatReadsBackAndLeavesTheOutputAloneWhenUnreadable)
{
    ScratchKey scratch;
    ASSERT_TRUE(RegistryWriteNumber("a/b/Size", 0xFFFFFFFFu, scratch.Get()));
    ASSERT_TRUE(RegistryWriteNumber("a/b/One", 1, scratch.Get()));
    DWORD type = 0;
    EXPECT_EQ(scratch.Raw("a\\b", "One", &type), std::string("\1\0\0\0", 4));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    uint32_t back = 7;
    EXPECT_TRUE(RegistryReadNumber("a/b/Size", back, scratch.Get()));
    EXPECT_EQ(0xFFFFFFFFu, back);

    // A text, a number of another width and a missing value are no number.
    scratch.Set("a\\b", "Text", "1");
    uint64_t wide = 1;
    scratch.SetRaw("a\\b", "Wide", &wide, sizeof wide, REG_QWORD);
    for (const char* path : {"a/b/Text", "a/b/Wide", "a/b/Missing", "a/missing/One"}) {
        uint32_t out = 42;
        EXPECT_FALSE(RegistryReadNumber(path, out, scratch.Get())) << path;
        EXPECT_EQ(42u, out) << path;
    }
}

TEST(RegistryDeleteValue, DeletesOnlyTheValueWhileTheKeyHoldsAnother)
{
    ScratchKey scratch;
    scratch.Set("Software", "Keep", "x");
    ASSERT_TRUE(RegistryWriteString(Str(PRODUCT_KEY) + PRODUCT_VALUE_PATH, "C:\\Quorvex", scratch.Get()));
    ASSERT_TRUE(RegistryWriteString(Str(PRODUCT_KEY) + PRODUCT_VALUE_MENU, "Quorvex", scratch.Get()));

    EXPECT_TRUE(RegistryDeleteValue(Str(PRODUCT_KEY) + PRODUCT_VALUE_PATH, scratch.Get()));
    EXPECT_EQ(scratch.Raw(product::RegistryKey, "PATH"), "<missing>");
    EXPECT_EQ(scratch.Raw(product::RegistryKey, "MENU"), std::string("Quorvex") + '\0');

    // The last value goes: Quorvex, then Brenlo, become empty and go too;
    // Software still holds a value and stays.
    EXPECT_TRUE(RegistryDeleteValue(Str(PRODUCT_KEY) + PRODUCT_VALUE_MENU, scratch.Get()));
    EXPECT_FALSE(scratch.KeyExists("Software\\Brenlo"));
    EXPECT_TRUE(scratch.KeyExists("Software"));
    EXPECT_EQ(scratch.Raw("Software", "Keep"), std::string("x") + '\0');
}

TEST(RegistryDeleteValue, DeletesTheDefaultValue)
{
    ScratchKey scratch;
    scratch.Set("", "Keep", "x");
    ASSERT_TRUE(RegistryWriteString("a/b/", "default", scratch.Get()));
    EXPECT_TRUE(RegistryDeleteValue("a/b/", scratch.Get()));
    EXPECT_FALSE(scratch.KeyExists("a"));
    EXPECT_EQ(scratch.Raw("", "Keep"), std::string("x") + '\0');
}

TEST(RegistryDeleteValue, AcceptsAMissingKeyPathAndChangesNothing)
{
    ScratchKey scratch;
    scratch.MakeKey("Software\\Brenlo");
    EXPECT_TRUE(RegistryDeleteValue("Software/Brenlo/Quorvex/PATH", scratch.Get()));
    // Brenlo is empty but was not on a path that existed: left alone.
    EXPECT_TRUE(scratch.KeyExists("Software\\Brenlo"));
}

TEST(RegistryPruneEmptyKeys, StopsAtTheFirstKeyThatHoldsSomething)
{
    struct Case {
        const char* what;
        const char* keep;  // key given a value, "" for none
        const char* gone;  // deepest key that must remain absent, "" for none
        const char* left;  // deepest key that must remain
    };
    const Case cases[] = {
        {"value in b", "a\\b", "a\\b\\c", "a\\b"},
        {"value in a", "a", "a\\b", "a"},
        {"value in d", "a\\b\\c\\d", "", "a\\b\\c\\d"},
        {"nothing", "", "a", ""},
    };
    for (const Case& c : cases) {
        ScratchKey scratch;
        scratch.MakeKey("a\\b\\c\\d");
        if (*c.keep != 0)
            scratch.Set(c.keep, "Keep", "x");
        EXPECT_TRUE(RegistryPruneEmptyKeys(scratch.Get(), "a/b/c/d/value")) << c.what;
        if (*c.gone != 0) {
            EXPECT_FALSE(scratch.KeyExists(c.gone)) << c.what;
        }
        if (*c.left != 0) {
            EXPECT_TRUE(scratch.KeyExists(c.left)) << c.what;
        }
    }
}

TEST(RegistryPruneEmptyKeys, KeepsKeysAboveAKeyThatHasASubKey)
{
    ScratchKey scratch;
    scratch.MakeKey("a\\b\\c");
    scratch.MakeKey("a\\sibling");
    EXPECT_TRUE(RegistryPruneEmptyKeys(scratch.Get(), "a/b/c/"));
    EXPECT_FALSE(scratch.KeyExists("a\\b"));
    EXPECT_TRUE(scratch.KeyExists("a\\sibling"));
}

TEST(RegistryPruneEmptyKeys, FailsOnAMissingKeyAndLeavesTheRest)
{
    ScratchKey scratch;
    scratch.MakeKey("a");
    EXPECT_FALSE(RegistryPruneEmptyKeys(scratch.Get(), "a/missing/value"));
    EXPECT_TRUE(scratch.KeyExists("a"));
    EXPECT_TRUE(RegistryPruneEmptyKeys(scratch.Get(), "no slash at all"));
}

TEST(RegistryPruneEmptyKeys, NeverDeletesAKeyThroughAnEmptyName)
{
    // An empty component opens the key above it again; the key must only
    // ever go under its own name, and the root never.
    ScratchKey scratch;
    EXPECT_TRUE(RegistryPruneEmptyKeys(scratch.Get(), "/value"));
    scratch.Set("", "Probe", "x");  // the empty root key is still there to write to
    EXPECT_EQ(scratch.Raw("", "Probe"), std::string("x") + '\0');
    RegDeleteValueA(scratch.Get(), "Probe");

    scratch.MakeKey("a");
    EXPECT_TRUE(RegistryPruneEmptyKeys(scratch.Get(), "a//value"));
    EXPECT_FALSE(scratch.KeyExists("a"));
}

TEST(RegistryDeleteKeyTree, DeletesEverythingBeneathAndRefusesAnEmptyName)
{
    ScratchKey scratch;
    scratch.MakeKey("t\\one\\deep\\deeper");
    scratch.MakeKey("t\\two");
    scratch.Set("t\\one", "v", "x");
    scratch.Set("t", "", "x");
    scratch.MakeKey("other");

    EXPECT_FALSE(RegistryDeleteKeyTree(scratch.Get(), ""));
    EXPECT_TRUE(scratch.KeyExists("t\\one\\deep\\deeper"));
    EXPECT_TRUE(RegistryDeleteKeyTree(scratch.Get(), "t"));
    EXPECT_FALSE(scratch.KeyExists("t"));
    EXPECT_TRUE(scratch.KeyExists("other"));
    EXPECT_FALSE(RegistryDeleteKeyTree(scratch.Get(), "t"));
}

TEST(ShellFolders, ComeFromTheUsersShellFoldersKey)
{
    // Read before the shell is asked, so that what the shell may write on
    // the way does not help. Wine's prefix fills the key when it is made.
    Str desktopFolder = DesktopFolder();
    Str programsFolder = ProgramsFolder();
    char desktop[MAX_PATH];
    char programs[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop), S_OK);
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs), S_OK);
    EXPECT_EQ(desktopFolder.CompareNoCase(desktop), 0) << desktopFolder.CStr();
    EXPECT_EQ(programsFolder.CompareNoCase(programs), 0) << programsFolder.CStr();
}

TEST(ShellFolders, AreReadOnceAndKept)
{
    Str first = ProgramsFolder();
    ASSERT_FALSE(first.IsEmpty());
    Str path = ShellFoldersKey + ProgramsValueName;
    ASSERT_TRUE(RegistryWriteString(path, "C:\\Changed Programs", HKEY_CURRENT_USER));
    Str again = ProgramsFolder();
    Str now;
    RegistryReadString(path, now, HKEY_CURRENT_USER);
    RegistryWriteString(path, first, HKEY_CURRENT_USER);

    EXPECT_STREQ(now.CStr(), "C:\\Changed Programs");
    EXPECT_STREQ(again.CStr(), first.CStr());
}
