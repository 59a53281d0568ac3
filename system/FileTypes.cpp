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
    Str command;
    command.Format("\"%s\" \"%%1\"", program.CStr());
    Str iconLocation;
    iconLocation.Format("%s,%d", (iconFile.IsEmpty() ? program : iconFile).CStr(), iconIndex);

    RegistryWriteString(dotKey + "/", className, HKEY_CLASSES_ROOT);
    RegistryWriteString(className + "/", description, HKEY_CLASSES_ROOT);
    if (!program.IsEmpty()) {
        if (defaultVerb)
            RegistryWriteString(className + "/shell/", verb, HKEY_CLASSES_ROOT);
        RegistryWriteString(className + "/shell/" + verb + "/", verbLabel, HKEY_CLASSES_ROOT);
        RegistryWriteString(className + "/shell/" + verb + "/command/", command, HKEY_CLASSES_ROOT);
    }
    RegistryWriteString(className + "/DefaultIcon/", iconLocation, HKEY_CLASSES_ROOT);
}

void UnregisterFileType(const Str& extension)
{
    if (!IsSingleKeyName(extension))
        return;
    Str className = FileTypeClassName(extension);
    Str dotKey = Str(".") + extension;
    // The extension key is shared with the rest of the system: it is ours
    // only while it still points at our class. Key names compare without
    // case, and so does the class it names.
    Str owner;
    RegistryReadString(dotKey + "/", owner, HKEY_CLASSES_ROOT);
    if (owner.EqualsNoCase(className))
        RegistryDeleteKeyTree(HKEY_CLASSES_ROOT, dotKey);
    RegistryDeleteKeyTree(HKEY_CLASSES_ROOT, className);
}

void RegisterUninstallEntry(const Str& productName, const Str& displayName, const Str& uninstallCommand)
{
    if (!IsSingleKeyName(productName))
        return;
    RegistryWriteString(UninstallEntryPath(productName, DisplayNameValueName), displayName, HKEY_LOCAL_MACHINE);
    RegistryWriteString(UninstallEntryPath(productName, UninstallStringValueName), uninstallCommand,
                        HKEY_LOCAL_MACHINE);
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
    RegistryDeleteValue(entry + DisplayNameValueName, uninstall.Get());
    RegistryDeleteValue(entry + UninstallStringValueName, uninstall.Get());
}
