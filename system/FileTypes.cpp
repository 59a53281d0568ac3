#include "system/FileTypes.h"

#include <windows.h>

#include "system/Registry.h"

namespace {

bool IsSingleKeyName(const Str& extension)
{
    return !extension.IsEmpty() && extension.FindAnyOf("/\\") < 0;
}

Str UninstallEntryPath(const Str& productName, const Str& valueName)
{
    return UninstallKey + productName + "/" + valueName;
}

// The open command and the icon location RegisterFileType writes.
Str FileTypeCommand(const Str& program)
{
    Str command;
    command.Format("\"%s\" \"%%1\"", program.CStr());
    return command;
}

Str FileTypeIconLocation(const Str& program, const Str& iconFile, int iconIndex)
{
    Str location;
    location.Format("%s,%d", (iconFile.IsEmpty() ? program : iconFile).CStr(), iconIndex);
    return location;
}

// Whether the class key holds the type RegisterFileType wrote for program:
// its open command is the one written for program; a type written without
// a program has no open command, and its icon is the one written.
bool IsClassOf(const Str& className, const Str& program, const Str& iconFile, int iconIndex)
{
    Str command;
    RegistryReadString(className + "/shell/open/command/", command, HKEY_CLASSES_ROOT);
    if (!program.IsEmpty())
        return command.EqualsNoCase(FileTypeCommand(program));
    if (!command.IsEmpty() || RegistryOpenPath(HKEY_CLASSES_ROOT, className + "/shell/open/command/"))
        return false;
    Str icon;
    RegistryReadString(className + "/DefaultIcon/", icon, HKEY_CLASSES_ROOT);
    return icon.EqualsNoCase(FileTypeIconLocation(program, iconFile, iconIndex));
}

// Whether the key at path and every key below it hold no value at all: a
// key an install cut off between creating it and writing its value left
// (the registry makes a key and sets its value in two calls). Removing it
// removes nothing anyone wrote.
bool HoldsNoValue(const Str& path)
{
    Str name = path;
    name.TrimRight("/");
    name.ReplaceAll("/", '\\');
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.CStr(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegKey key(opened);
    DWORD subkeys = 0;
    DWORD values = 0;
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values != 0)
        return false;
    for (DWORD i = 0; i < subkeys; ++i) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            !HoldsNoValue(path + name + "/"))
            return false;
    }
    return true;
}

// The entry's values by name, in the order they are written: DisplayName
// and UninstallString first, as an entry of every kit holds them.
struct EntryText {
    const char* name;
    Str UninstallEntry::*field;
};
const EntryText EntryTexts[] = {
    {"DisplayName", &UninstallEntry::displayName},
    {"UninstallString", &UninstallEntry::uninstallString},
    {"DisplayIcon", &UninstallEntry::displayIcon},
    {"DisplayVersion", &UninstallEntry::displayVersion},
    {"Publisher", &UninstallEntry::publisher},
    {"InstallLocation", &UninstallEntry::installLocation},
    {"InstallDate", &UninstallEntry::installDate},
};
constexpr int EntryTextCount = sizeof EntryTexts / sizeof EntryTexts[0];

struct EntryNumber {
    const char* name;
    uint32_t UninstallEntry::*field;
};
const EntryNumber EntryNumbers[] = {
    {"EstimatedSize", &UninstallEntry::estimatedSize},
    {"NoModify", &UninstallEntry::noModify},
    {"NoRepair", &UninstallEntry::noRepair},
};

}  // namespace

Str FileTypeClassName(const Str& extension)
{
    return extension + "_auto_file";
}

void RegisterFileType(const Str& extension, const Str& description, const Str& program, const Str& iconFile,
                      int iconIndex, const Str& verb, const Str& verbLabel, bool defaultVerb)
{
    if (!IsSingleKeyName(extension))
        return;
    Str className = FileTypeClassName(extension);
    Str dotKey = Str(".") + extension;
    Str command = FileTypeCommand(program);
    Str iconLocation = FileTypeIconLocation(program, iconFile, iconIndex);

    // What makes the class ours comes first (the open command, or the icon
    // of a type without one), and the extension that points at it last: a
    // registration cut off at any call leaves keys that hold no value, or a
    // class that is recognisably ours, and UnregisterFileType removes both.
    if (!program.IsEmpty()) {
        RegistryWriteString(className + "/shell/" + verb + "/command/", command, HKEY_CLASSES_ROOT);
        RegistryWriteString(className + "/shell/" + verb + "/", verbLabel, HKEY_CLASSES_ROOT);
        if (defaultVerb)
            RegistryWriteString(className + "/shell/", verb, HKEY_CLASSES_ROOT);
    }
    RegistryWriteString(className + "/DefaultIcon/", iconLocation, HKEY_CLASSES_ROOT);
    RegistryWriteString(className + "/", description, HKEY_CLASSES_ROOT);
    RegistryWriteString(dotKey + "/", className, HKEY_CLASSES_ROOT);
}

void UnregisterFileType(const Str& extension, const Str& program, const Str& iconFile, int iconIndex)
{
    if (!IsSingleKeyName(extension))
        return;
    Str className = FileTypeClassName(extension);
    Str dotKey = Str(".") + extension;
    // The class name is the one Windows' own "Open with" makes, so a class
    // of that name can be the user's: it goes only while it is ours.
    if (RegistryOpenPath(HKEY_CLASSES_ROOT, className + "/")) {
        if (!IsClassOf(className, program, iconFile, iconIndex) && !HoldsNoValue(className + "/"))
            return;
        RegistryDeleteKeyTree(HKEY_CLASSES_ROOT, className);
    }
    // The extension key is shared with the rest of the system: it is ours
    // only while it still points at our class. Key names compare without
    // case, and so does the class it names.
    Str owner;
    RegistryReadString(dotKey + "/", owner, HKEY_CLASSES_ROOT);
    if (owner.EqualsNoCase(className) || HoldsNoValue(dotKey + "/"))
        RegistryDeleteKeyTree(HKEY_CLASSES_ROOT, dotKey);
}

void RegisterUninstallEntry(const Str& productName, const UninstallEntry& entry)
{
    if (!IsSingleKeyName(productName))
        return;
    for (const EntryText& text : EntryTexts) {
        const Str& value = entry.*text.field;
        if (!value.IsEmpty())
            RegistryWriteString(UninstallEntryPath(productName, text.name), value, HKEY_LOCAL_MACHINE);
    }
    for (const EntryNumber& number : EntryNumbers) {
        uint32_t value = entry.*number.field;
        if (value != 0)
            RegistryWriteNumber(UninstallEntryPath(productName, number.name), value, HKEY_LOCAL_MACHINE);
    }
}

bool ReadUninstallEntry(const Str& productName, UninstallEntry& entry)
{
    if (!IsSingleKeyName(productName))
        return false;
    UninstallEntry read;
    for (const EntryText& text : EntryTexts)
        RegistryReadString(UninstallEntryPath(productName, text.name), read.*text.field, HKEY_LOCAL_MACHINE);
    for (const EntryNumber& number : EntryNumbers)
        RegistryReadNumber(UninstallEntryPath(productName, number.name), read.*number.field, HKEY_LOCAL_MACHINE);
    if (read.uninstallString.IsEmpty())
        return false;
    entry = read;
    return true;
}

Str UninstallEntryCommand(const Str& productName)
{
    Str command;
    if (IsSingleKeyName(productName))
        RegistryReadString(UninstallEntryPath(productName, UninstallStringValueName), command, HKEY_LOCAL_MACHINE);
    return command;
}

Str UninstallCommandProgram(const Str& command)
{
    if (command.Length() == 0 || command.CharAt(0) != '"')
        return command;
    Str rest(command.PtrAt(1));
    int close = rest.Find('"');
    return close < 0 ? rest : rest.Left(close);
}

void UnregisterUninstallEntry(const Str& productName)
{
    // An empty name would make the walk reach the Uninstall key itself.
    if (!IsSingleKeyName(productName))
        return;
    // The Uninstall key is the system's, even when ours was its only entry:
    // the pruning below it stops there.
    Str uninstallPath = UninstallKey.Left(UninstallKey.Length() - 1);
    uninstallPath.ReplaceAll("/", '\\');
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstallPath.CStr(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        return;
    RegKey uninstall(opened);
    Str entry = productName + "/";
    // DisplayName first, which takes the entry off the list, and the
    // command last: an uninstall cut off on the way never leaves a listed
    // entry without its command.
    RegistryDeleteValue(entry + EntryTexts[0].name, uninstall.Get());
    for (const EntryNumber& number : EntryNumbers)
        RegistryDeleteValue(entry + number.name, uninstall.Get());
    for (int i = EntryTextCount - 1; i >= 1; --i)
        RegistryDeleteValue(entry + EntryTexts[i].name, uninstall.Get());
}
