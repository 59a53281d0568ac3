/*
 * Runs the file type and uninstall entry functions against the live registry, under
 * HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE. The small helpers here set up keys and read them back
 * with plain Windows calls, so the checks do not lean on the code under test to report its own
 * work. A test that writes first declares its keys in an OwnedKeys, then registers, alters or
 * unregisters, and compares what is left. Names such as .QZG serve several cases in turn, which
 * works because the earlier OwnedKeys has deleted them before the next one expects them absent.
 * The process needs the right to write under both roots.
 */
#include "system/FileTypes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/Registry.h"

namespace {

// Relative to HKEY_LOCAL_MACHINE and without a closing backslash: the tests append "\\" and the
// name of an entry.
const char* const UninstallPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Any failure to open counts as absent, a refused access as much as a missing key. A key that
// holds no values still counts as present.
bool KeyExists(HKEY root, const std::string& sub)
{
    HKEY k;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The text of a value read straight from the system, or "<missing>".
std::string Value(HKEY root, const std::string& sub, const char* name = nullptr)
{
    // Bounds what can be checked: a longer text makes the read fail and comes back as "<missing>".
    char data[1024];
    DWORD size = sizeof data;
    // A null name reads the key's default value. The flag admits REG_SZ alone, so a value of
    // another type also gives "<missing>", and RegGetValueA sees to the terminating null that the
    // return below relies on.
    if (RegGetValueA(root, sub.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

// Creates the key and its missing ancestors on the way. The assertion sits in a helper, so a
// failure marks the test as failed but returns only from here, and the caller carries on.
void SetValue(HKEY root, const std::string& sub, const char* name, const std::string& text)
{
    // The size counts the terminating null, as REG_SZ data should: "x" is stored as 2 bytes.
    ASSERT_EQ(RegSetKeyValueA(root, sub.c_str(), name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
}

// Keys that the test will create: each must be absent at the start, and is
// deleted with all beneath it at the end, so the prefix is left as found.
class OwnedKeys {
public:
    OwnedKeys(HKEY root, std::vector<std::string> names) : root(root), names(std::move(names))
    {
        // The parameter hides the member of the same name and has already been moved from, so the
        // loop must go through this->names. A key found here fails the test without ending it, and
        // the destructor still deletes that key: list only names whose loss is acceptable.
        for (const std::string& n : this->names)
            EXPECT_FALSE(KeyExists(root, n)) << n << " is there before the test";
    }
    ~OwnedKeys()
    {
        // Results are ignored because a test that unregistered its type has usually removed the
        // keys already. The tree goes first, since RegDeleteKeyA refuses a key that still has
        // subkeys; the comma keeps both calls inside the loop without braces.
        for (const std::string& n : names)
            RegDeleteTreeA(root, n.c_str()), RegDeleteKeyA(root, n.c_str());
    }
    // A copy would delete the keys at the end of its own scope, while the first object still
    // stands for them.
    OwnedKeys(const OwnedKeys&) = delete;
    OwnedKeys& operator=(const OwnedKeys&) = delete;

private:
    // A predefined root, which needs no closing.
    HKEY root;
    // Paths relative to root; listing the top key is enough, as everything beneath goes with it.
    std::vector<std::string> names;
};

}  // namespace

TEST(RegisterFileType, WritesTheEditorsDatabaseTypeAsTheInstallDoes)
{
    // The extension and its class are two separate keys side by side under the root, so both have
    // to be listed.
    OwnedKeys keys(HKEY_CLASSES_ROOT, {".EDI", "EDI_auto_file"});
    const char* editor = "C:\\Program Files\\Quorvex\\Editor.exe";
    // With an empty icon file, the icon comes from the program: index 0 gives "C:\\Program
    // Files\\Quorvex\\Editor.exe,0" below.
    RegisterFileType("EDI", "Quorvex database", editor, "", 0, "open", "&Open", true);

    struct Expected {
        // The key whose default value is compared; no named values take part in this test.
        const char* key;
        std::string value;
    };
    const Expected expected[] = {
        {".EDI", "EDI_auto_file"},
        {"EDI_auto_file", "Quorvex database"},
        {"EDI_auto_file\\shell", "open"},
        {"EDI_auto_file\\shell\\open", "&Open"},
        {"EDI_auto_file\\shell\\open\\command", "\"C:\\Program Files\\Quorvex\\Editor.exe\" \"%1\""},
        {"EDI_auto_file\\DefaultIcon", "C:\\Program Files\\Quorvex\\Editor.exe,0"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, e.key), e.value) << e.key;

    // Takes the program and icon of the registration again, because removal depends on whether the
    // class still holds them.
    UnregisterFileType("EDI", editor, "", 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".EDI"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "EDI_auto_file"));
}

TEST(RegisterFileType, WritesOnlyWhatItsArgumentsAskFor)
{
    struct Case {
        const char* extension;
        const char* program;
        const char* iconFile;
        int iconIndex;
        // Whether the default value of the shell key names the verb. The verb's own key and
        // command are written without it too, as QZC shows.
        bool defaultVerb;
        const char* icon;         // expected DefaultIcon
        const char* shell;        // expected default of shell, "<missing>" for none
        const char* command;      // expected command, "<missing>" for none
    };
    // QZA has an icon but no program, so it gets no shell key. QZB has no icon file, so its icon
    // is the program with index 3. QZC has both, and its own icon file wins. qzd has neither,
    // which leaves the bare index: ",5".
    const Case cases[] = {
        {"QZA", "", "C:\\Q\\Icons.dll", 2, true, "C:\\Q\\Icons.dll,2", "<missing>", "<missing>"},
        {"QZB", "C:\\Q\\Ed.exe", "", 3, true, "C:\\Q\\Ed.exe,3", "view", "\"C:\\Q\\Ed.exe\" \"%1\""},
        {"QZC", "C:\\Q\\Ed.exe", "C:\\Q\\Other.ico", 1, false, "C:\\Q\\Other.ico,1", "<missing>",
         "\"C:\\Q\\Ed.exe\" \"%1\""},
        {"qzd", "", "", 5, true, ",5", "<missing>", "<missing>"},
    };
    for (const Case& c : cases) {
        std::string ext = c.extension;
        std::string cls = ext + "_auto_file";
        // Declared inside the loop, so the keys of one case are gone before the next begins, even
        // when an expectation failed.
        OwnedKeys keys(HKEY_CLASSES_ROOT, {"." + ext, cls});
        RegisterFileType(c.extension, "Described", c.program, c.iconFile, c.iconIndex, "view", "&View",
                         c.defaultVerb);

        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "." + ext), cls) << ext;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, cls), "Described") << ext;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, cls + "\\DefaultIcon"), c.icon) << ext;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, cls + "\\shell"), c.shell) << ext;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, cls + "\\shell\\view\\command"), c.command) << ext;
        // Value gives "<missing>" both for an absent key and for one without a default, as in QZC.
        // Without a program the shell key itself must be absent, so that is asked separately.
        if (*c.program == 0) {
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls + "\\shell")) << ext;
        } else {
            EXPECT_EQ(Value(HKEY_CLASSES_ROOT, cls + "\\shell\\view"), "&View") << ext;
        }
    }
}

TEST(RegisterFileType, KeepsTheExtensionsLetterCaseInTheClassName)
{
    OwnedKeys keys(HKEY_CLASSES_ROOT, {".qzlower", "qzlower_auto_file"});
    RegisterFileType("qzlower", "d", "", "", 0, "open", "&Open", true);

    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, ".qzlower"), "qzlower_auto_file");
    // The stored key name keeps its case even though lookups ignore it.
    HKEY classes = HKEY_CLASSES_ROOT;
    // Key names have at most 255 characters, so 256 leaves room for the terminating null.
    char name[256];
    bool found = false;
    for (DWORD i = 0;; ++i) {
        // Set anew on every pass: the call replaces it with the length of the name it found, and
        // the next, longer name would then no longer fit.
        DWORD length = sizeof name;
        // The end of the list and any other failure both end the loop; found then stays as it was.
        if (RegEnumKeyExA(classes, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // An exact comparison, unlike a lookup through KeyExists, which would also accept a name
        // stored in capitals.
        if (std::string(name) == "qzlower_auto_file")
            found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(FileTypeClassName("abc").CompareNoCase("abc_auto_file"), 0);
    // The comparison above would pass in any letter case; this one pins the case down.
    EXPECT_STREQ(FileTypeClassName("abc").CStr(), "abc_auto_file");
}

TEST(RegisterFileType, OverwritesOnASecondRegistrationAndUnregisteringRemovesAllBeneath)
{
    OwnedKeys keys(HKEY_CLASSES_ROOT, {".QZR", "QZR_auto_file"});
    RegisterFileType("QZR", "First", "C:\\Q\\One.exe", "", 0, "open", "&Open", true);
    // No unregistering in between: the program goes from One.exe to Two.exe and the icon index
    // from 0 to 4, and nothing of the first may remain in the values read below.
    RegisterFileType("QZR", "Second", "C:\\Q\\Two.exe", "", 4, "open", "&Open", true);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "QZR_auto_file"), "Second");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "QZR_auto_file\\shell\\open\\command"), "\"C:\\Q\\Two.exe\" \"%1\"");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "QZR_auto_file\\DefaultIcon"), "C:\\Q\\Two.exe,4");

    // What the shell may add beneath both keys goes with them.
    SetValue(HKEY_CLASSES_ROOT, ".QZR\\ShellNew", "NullFile", "");
    // A second verb beside open. The class still counts as ours, because its open command is
    // untouched, so this verb is removed along with it.
    SetValue(HKEY_CLASSES_ROOT, "QZR_auto_file\\shell\\print\\command", nullptr, "x");

    // Names Two.exe, the program of the latest registration, since that is what the open command
    // now holds.
    UnregisterFileType("qzr", "C:\\Q\\Two.exe", "", 4);  // key names compare without case
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".QZR"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "QZR_auto_file"));
}

TEST(UnregisterFileType, LeavesAnExtensionThatAnotherProgramTookOver)
{
    OwnedKeys keys(HKEY_CLASSES_ROOT, {".QZT", "QZT_auto_file"});
    RegisterFileType("QZT", "Ours", "C:\\Q\\Ed.exe", "", 0, "open", "&Open", true);
    // Replaces only the default value of the extension, which now names another class; our own
    // class key stays complete.
    SetValue(HKEY_CLASSES_ROOT, ".QZT", nullptr, "OtherVendor.Document");
    SetValue(HKEY_CLASSES_ROOT, ".QZT\\OpenWithProgids", "OtherVendor.Document", "");

    // The two keys are judged separately: .QZT stays with its subkey because it names another
    // class, while QZT_auto_file goes because its open command is still ours.
    UnregisterFileType("QZT", "C:\\Q\\Ed.exe", "", 0);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, ".QZT"), "OtherVendor.Document");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ".QZT\\OpenWithProgids"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "QZT_auto_file"));
}

TEST(UnregisterFileType, RemovesTheClassOnlyWhileItHoldsOurType)
{
    // Each case registers (or the user makes) a type, changes it as the user
    // or another program would, then unregisters it as the install wrote it:
    // program C:\Q\Ed.exe, or no program and the icon C:\Q\Icons.dll,2.
    enum Setup { Ours, OursWithoutProgram, UserClass, NoClass };
    struct Case {
        const char* name;
        // The state before the changes below. NoClass writes nothing itself, so the extension ends
        // up naming a class that does not exist.
        Setup setup;
        const char* command;  // set afterwards as the class's open command; null: left
        const char* icon;     // set afterwards as its DefaultIcon; null: left
        bool withProgram;     // unregistered with the program, or with the icon only
        // There is no mixed outcome here: when the class is kept, the extension that names it is
        // kept too.
        bool removed;         // both keys gone; otherwise both stay as they were
    };
    const char* const users = "\"C:\\Tools\\View.exe\" \"%1\"";
    // With a program, the open command decides: letter case does not matter and a changed icon
    // does not either, but D:\Q\Ed.exe instead of C:\Q\Ed.exe keeps both keys. Without a program,
    // the class must have no command and its icon must still be C:\Q\Icons.dll,2. That is why a
    // class registered with Ed.exe survives being unregistered as one without a program.
    const Case cases[] = {
        {"ours", Ours, nullptr, nullptr, true, true},
        {"ours, other letter case", Ours, "\"c:\\q\\ED.EXE\" \"%1\"", nullptr, true, true},
        {"ours, icon changed", Ours, nullptr, "C:\\Other.ico,0", true, true},
        {"taken over by the user", Ours, users, nullptr, true, false},
        {"another installation's opener", Ours, "\"D:\\Q\\Ed.exe\" \"%1\"", nullptr, true, false},
        {"ours without program", OursWithoutProgram, nullptr, nullptr, false, true},
        {"without program, given a command", OursWithoutProgram, users, nullptr, false, false},
        {"without program, icon changed", OursWithoutProgram, nullptr, "C:\\Other.ico,0", false, false},
        {"the user's own class", UserClass, users, nullptr, true, false},
        {"the user's class without command", UserClass, nullptr, "C:\\Other.ico,0", false, false},
        {"ours, unregistered as without program", Ours, nullptr, nullptr, false, false},
        {"no class left", NoClass, nullptr, nullptr, true, true},
    };
    for (const Case& c : cases) {
        OwnedKeys keys(HKEY_CLASSES_ROOT, {".QZG", "QZG_auto_file"});
        if (c.setup == Ours)
            RegisterFileType("QZG", "Ours", "C:\\Q\\Ed.exe", "", 0, "open", "&Open", true);
        if (c.setup == OursWithoutProgram)
            RegisterFileType("QZG", "Ours", "", "C:\\Q\\Icons.dll", 2, "open", "&Open", true);
        if (c.setup == UserClass)
            SetValue(HKEY_CLASSES_ROOT, "QZG_auto_file", nullptr, "Mine");
        // Repeats what a registration has just written, and makes the extension key for the two
        // setups that did not register.
        SetValue(HKEY_CLASSES_ROOT, ".QZG", nullptr, "QZG_auto_file");
        // Comes after the setup so that it replaces a registered command; where the class has
        // none, it creates the keys down to command.
        if (c.command != nullptr)
            SetValue(HKEY_CLASSES_ROOT, "QZG_auto_file\\shell\\open\\command", nullptr, c.command);
        if (c.icon != nullptr)
            SetValue(HKEY_CLASSES_ROOT, "QZG_auto_file\\DefaultIcon", nullptr, c.icon);
        // Taken after all changes and just before unregistering, so it is the state that must
        // survive. It is "<missing>" for a class without a command, and must then still be so
        // afterwards.
        std::string command = Value(HKEY_CLASSES_ROOT, "QZG_auto_file\\shell\\open\\command");

        if (c.withProgram)
            UnregisterFileType("QZG", "C:\\Q\\Ed.exe", "", 0);
        else
            UnregisterFileType("QZG", "", "C:\\Q\\Icons.dll", 2);
        if (c.removed) {
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".QZG")) << c.name;
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "QZG_auto_file")) << c.name;
            continue;
        }
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, ".QZG"), "QZG_auto_file") << c.name;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "QZG_auto_file\\shell\\open\\command"), command) << c.name;
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "QZG_auto_file")) << c.name;
    }
}

TEST(UnregisterFileType, RemovesARegistrationCutOffBetweenAnyTwoCalls)
{
    // RegisterFileType's writes in their order, for a type with a program
    // and one without; a registration cut off after the first n of them,
    // or between making the next one's key and writing its value, leaves
    // nothing once it is unregistered.
    struct Write {
        const char* key;
        const char* value;
    };
    // The order matters: the command comes first, so a class cut off later already carries what
    // marks it as ours. The extension comes last, so it never names a class that is still
    // incomplete.
    const std::vector<Write> withProgram = {
        {"QZG_auto_file\\shell\\open\\command", "\"C:\\Q\\Ed.exe\" \"%1\""},
        {"QZG_auto_file\\shell\\open", "&Open"},
        {"QZG_auto_file\\shell", "open"},
        {"QZG_auto_file\\DefaultIcon", "C:\\Q\\Ed.exe,0"},
        {"QZG_auto_file", "Ours"},
        {".QZG", "QZG_auto_file"},
    };
    // Without a program the icon is what identifies the class, so here it comes first.
    const std::vector<Write> withoutProgram = {
        {"QZG_auto_file\\DefaultIcon", "C:\\Q\\Icons.dll,2"},
        {"QZG_auto_file", "Ours"},
        {".QZG", "QZG_auto_file"},
    };
    for (bool program : {true, false}) {
        const std::vector<Write>& writes = program ? withProgram : withoutProgram;
        // Stops short of the full list: 6 writes and 3 writes, each with and without the next key
        // made, give 18 interrupted states. The first, with nothing written at all, must be
        // harmless to unregister as well.
        for (size_t done = 0; done < writes.size(); ++done) {
            for (bool keyMade : {false, true}) {
                OwnedKeys keys(HKEY_CLASSES_ROOT, {".QZG", "QZG_auto_file"});
                for (size_t i = 0; i < done; ++i)
                    SetValue(HKEY_CLASSES_ROOT, writes[i].key, nullptr, writes[i].value);
                HKEY made = nullptr;
                if (keyMade) {
                    // Makes the key and its missing ancestors but no value. For done 0 this leaves
                    // shell\open\command without a default; for done 1 the key shell\open already
                    // exists from the write before, so the call merely opens it.
                    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, writes[done].key, 0, nullptr, 0, KEY_ALL_ACCESS,
                                              nullptr, &made, nullptr),
                              ERROR_SUCCESS);
                    RegCloseKey(made);
                }
                if (program)
                    UnregisterFileType("QZG", "C:\\Q\\Ed.exe", "", 0);
                else
                    UnregisterFileType("QZG", "", "C:\\Q\\Icons.dll", 2);
                EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".QZG")) << program << " " << done << " " << keyMade;
                EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "QZG_auto_file")) << program << " " << done << " " << keyMade;
            }
        }
    }
    // RegisterFileType makes them in that order.
    OwnedKeys keys(HKEY_CLASSES_ROOT, {".QZG", "QZG_auto_file"});
    // Compares a finished registration with the table above, so a change to the keys or values
    // written has to be made in that table too.
    RegisterFileType("QZG", "Ours", "C:\\Q\\Ed.exe", "", 0, "open", "&Open", true);
    for (const Write& w : withProgram)
        EXPECT_EQ(w.value, Value(HKEY_CLASSES_ROOT, w.key)) << w.key;
}

TEST(UnregisterFileType, NeverTouchesTheSystemsOwnAssociations)
{
    // Wine's prefix associates .ini, .inf and .lnk; .exe and .txt are given
    // the classic association for the test when the prefix lacks them.
    struct Association {
        const char* extension;
        const char* systemClass;
    };
    const Association made[] = {{"exe", "exefile"}, {"txt", "txtfile"}};
    // Collected before anything is written, since afterwards the keys the system had could not be
    // told from those made here.
    std::vector<std::string> missing;
    for (const Association& a : made)
        if (!KeyExists(HKEY_CLASSES_ROOT, std::string(".") + a.extension))
            missing.push_back(std::string(".") + a.extension);
    // Lists only the keys found missing. An association that was already there must not be in it,
    // because the destructor would delete it.
    OwnedKeys keys(HKEY_CLASSES_ROOT, missing);
    for (const Association& a : made)
        if (!KeyExists(HKEY_CLASSES_ROOT, std::string(".") + a.extension))
            SetValue(HKEY_CLASSES_ROOT, std::string(".") + a.extension, nullptr, a.systemClass);

    // "EXE" reaches the same key as "exe", so a removal that depended on the letter case of its
    // argument would show.
    const char* extensions[] = {"exe", "txt", "EXE", "ini", "inf", "lnk"};
    for (const char* ext : extensions) {
        std::string dotKey = std::string(".") + ext;
        std::string before = Value(HKEY_CLASSES_ROOT, dotKey);
        // Without this, an extension lacking a default value would compare "<missing>" with
        // "<missing>" and pass while proving nothing.
        ASSERT_NE(before, "<missing>") << ext;
        UnregisterFileType(ext, "", "", 0);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, dotKey), before) << ext;
    }
}

TEST(UnregisterFileType, IgnoresExtensionsThatAreNoSingleKeyName)
{
    // QZNest is the parent of the nested key below, so owning it covers x_auto_file as well.
    OwnedKeys keys(HKEY_CLASSES_ROOT, {"QZNest", "._auto_file"});
    SetValue(HKEY_CLASSES_ROOT, "QZNest\\x_auto_file", nullptr, "someone else's");
    SetValue(HKEY_CLASSES_ROOT, "._auto_file", nullptr, "_auto_file");

    // Taken as a path, this extension plus "_auto_file" would name the key set above, one level
    // down in QZNest.
    UnregisterFileType("QZNest\\x", "", "", 0);
    UnregisterFileType("QZNest/x", "", "", 0);
    UnregisterFileType("", "", "", 0);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "QZNest\\x_auto_file"), "someone else's");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "._auto_file"), "_auto_file");

    // Registering must turn such an extension down as well, or the class would be created inside
    // QZNest.
    RegisterFileType("QZNest\\y", "d", "", "", 0, "open", "&Open", true);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "QZNest\\y_auto_file"));
}

namespace {

// The entry an earlier kit wrote: the name and the command, unquoted.
UninstallEntry EarlierEntry(const char* name, const char* command)
{
    // The other fields stay as the default constructor leaves them.
    UninstallEntry entry;
    entry.displayName = name;
    entry.uninstallString = command;
    return entry;
}

// A number read straight from the system, or -1.
long long Number(HKEY root, const std::string& sub, const char* name)
{
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueA(root, sub.c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return -1;
    // Widened from DWORD, so no stored number can be mistaken for the -1 of a failure: 0xFFFFFFFF
    // comes back as 4294967295.
    return data;
}

}  // namespace

TEST(UninstallEntry, IsWrittenAsTheInstallDoesAndRemovedWithItsKey)
{
    std::string entry = std::string(UninstallPath) + "\\Quorvex";
    std::string sibling = std::string(UninstallPath) + "\\QuorvexKitTestSibling";
    OwnedKeys keys(HKEY_LOCAL_MACHINE, {entry, sibling});
    // A neighbour under the same parent, which shows that the removal reaches no further than its
    // own entry.
    SetValue(HKEY_LOCAL_MACHINE, sibling, "DisplayName", "Another product");

    UninstallEntry written;
    written.displayName = "Quorvex";
    written.uninstallString = "\"C:\\Program Files\\Quorvex\\Uninstall.exe\"";
    written.displayIcon = "C:\\Program Files\\Quorvex\\Uninstall.exe,0";
    written.displayVersion = "2.5.1";
    written.publisher = "Brenlo";
    written.installLocation = "C:\\Program Files\\Quorvex";
    written.installDate = "20270102";
    written.estimatedSize = 5321;
    written.noModify = 1;
    written.noRepair = 1;
    RegisterUninstallEntry("Quorvex", written);
    const std::pair<const char*, std::string> texts[] = {
        {"DisplayName", "Quorvex"},
        {"UninstallString", "\"C:\\Program Files\\Quorvex\\Uninstall.exe\""},
        {"DisplayIcon", "C:\\Program Files\\Quorvex\\Uninstall.exe,0"},
        {"DisplayVersion", "2.5.1"},
        {"Publisher", "Brenlo"},
        {"InstallLocation", "C:\\Program Files\\Quorvex"},
        {"InstallDate", "20270102"},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(text, Value(HKEY_LOCAL_MACHINE, entry, name)) << name;
    // Numbers are read by type: Value accepts REG_SZ alone and would report these as "<missing>".
    EXPECT_EQ(5321, Number(HKEY_LOCAL_MACHINE, entry, "EstimatedSize"));
    EXPECT_EQ(1, Number(HKEY_LOCAL_MACHINE, entry, "NoModify"));
    EXPECT_EQ(1, Number(HKEY_LOCAL_MACHINE, entry, "NoRepair"));

    UninstallEntry back;
    // An assertion, because the fields checked next mean nothing if the read failed.
    ASSERT_TRUE(ReadUninstallEntry("Quorvex", back));
    EXPECT_STREQ(back.uninstallString.CStr(), written.uninstallString.CStr());
    EXPECT_STREQ(back.installDate.CStr(), "20270102");
    EXPECT_EQ(5321u, back.estimatedSize);
    EXPECT_EQ(1u, back.noRepair);

    UnregisterUninstallEntry("Quorvex");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entry));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, sibling, "DisplayName"), "Another product");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallPath));
}

TEST(UninstallEntry, OfAnEarlierKitReadsBackAsItIsAndIsRemovedWhole)
{
    std::string entry = std::string(UninstallPath) + "\\QuorvexKitTestEarlier";
    OwnedKeys keys(HKEY_LOCAL_MACHINE, {entry});
    SetValue(HKEY_LOCAL_MACHINE, entry, "DisplayName", "Quorvex");
    SetValue(HKEY_LOCAL_MACHINE, entry, "UninstallString", "C:\\Program Files\\Quorvex\\Uninstall.exe");

    UninstallEntry back;
    ASSERT_TRUE(ReadUninstallEntry("QuorvexKitTestEarlier", back));
    EXPECT_STREQ(back.uninstallString.CStr(), "C:\\Program Files\\Quorvex\\Uninstall.exe");
    EXPECT_TRUE(back.displayIcon.IsEmpty());
    EXPECT_EQ(0u, back.estimatedSize);
    // Written back (the undo of an install over it), it is what it was.
    UnregisterUninstallEntry("QuorvexKitTestEarlier");
    // The key has to be gone before it is written back, or values left from the first entry could
    // satisfy the checks that follow.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entry));
    RegisterUninstallEntry("QuorvexKitTestEarlier", back);
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_READ, &k));
    DWORD values = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(k);
    // DisplayName and UninstallString, nothing more: the empty texts and zero numbers in back must
    // not become values.
    EXPECT_EQ(2u, values);
    EXPECT_EQ("C:\\Program Files\\Quorvex\\Uninstall.exe", Value(HKEY_LOCAL_MACHINE, entry, "UninstallString"));

    UnregisterUninstallEntry("QuorvexKitTestEarlier");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entry));
    UninstallEntry none;
    EXPECT_FALSE(ReadUninstallEntry("QuorvexKitTestEarlier", none));
}

TEST(UninstallEntry, CommandGivesItsProgramQuotedOrNot)
{
    // A quoted command gives the text between the quotes, so " /x" is dropped. An unquoted one is
    // taken whole and not cut at the space after C:\Program. A quote that is never closed runs to
    // the end, and an empty command gives an empty program.
    const std::pair<const char*, const char*> cases[] = {
        {"\"C:\\Program Files\\Quorvex\\Uninstall.exe\"", "C:\\Program Files\\Quorvex\\Uninstall.exe"},
        {"\"C:\\Program Files\\Quorvex\\Uninstall.exe\" /x", "C:\\Program Files\\Quorvex\\Uninstall.exe"},
        {"C:\\Program Files\\Quorvex\\Uninstall.exe", "C:\\Program Files\\Quorvex\\Uninstall.exe"},
        {"\"C:\\Unclosed\\Uninstall.exe", "C:\\Unclosed\\Uninstall.exe"},
        {"", ""},
    };
    for (const auto& [command, program] : cases)
        EXPECT_STREQ(program, UninstallCommandProgram(command).CStr()) << command;
}

TEST(UninstallEntry, TheSystemsUninstallKeyStaysWhenOursWasItsOnlyEntry)
{
    // A fresh system may hold no other entry: the key is still the system's.
    std::string entry = std::string(UninstallPath) + "\\QuorvexKitTestAlone";
    OwnedKeys keys(HKEY_LOCAL_MACHINE, {entry});
    RegisterUninstallEntry("QuorvexKitTestAlone", EarlierEntry("Alone", "C:\\A\\Uninstall.exe"));
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallPath));
    // The test prefix is fresh: its list of installed software holds ours alone.
    HKEY parent = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallPath, 0, KEY_READ, &parent));
    DWORD subkeys = 0;
    RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(parent);
    // The precondition of this test: with a second entry the parent would not become empty, and
    // its survival would show nothing. It fails wherever other software is listed or another test
    // left an entry behind.
    ASSERT_EQ(1u, subkeys);
    UnregisterUninstallEntry("QuorvexKitTestAlone");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entry));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallPath));
}

TEST(UninstallEntry, WithOnlyOneValueLeftIsStillRemoved)
{
    const char* remaining[] = {"DisplayName", "UninstallString", "DisplayIcon", "InstallDate"};
    for (const char* value : remaining) {
        std::string entry = std::string(UninstallPath) + "\\QuorvexKitTestHalf";
        std::string sibling = std::string(UninstallPath) + "\\QuorvexKitTestSibling";
        OwnedKeys keys(HKEY_LOCAL_MACHINE, {entry, sibling});
        SetValue(HKEY_LOCAL_MACHINE, sibling, "DisplayName", "Another product");
        // The entry holds this single value, as after a removal or a registration that was cut
        // off; the values that are absent must not stop the key from going.
        SetValue(HKEY_LOCAL_MACHINE, entry, value, "x");

        UnregisterUninstallEntry("QuorvexKitTestHalf");
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entry)) << value;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, sibling)) << value;
    }
}

TEST(UninstallEntry, KeepsAnEntryThatHoldsMoreThanOurValues)
{
    std::string entry = std::string(UninstallPath) + "\\QuorvexKitTestMore";
    OwnedKeys keys(HKEY_LOCAL_MACHINE, {entry});
    RegisterUninstallEntry("QuorvexKitTestMore", EarlierEntry("More", "C:\\Q\\Uninstall.exe"));
    // A value of the list's that this kit never writes.
    SetValue(HKEY_LOCAL_MACHINE, entry, "HelpLink", "https://example.com/help");

    // Our values are removed one by one, and the key goes only if nothing else is left in it.
    // HelpLink keeps it in place here.
    UnregisterUninstallEntry("QuorvexKitTestMore");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, entry, "DisplayName"), "<missing>");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, entry, "UninstallString"), "<missing>");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, entry, "HelpLink"), "https://example.com/help");
}
