#include "system/Registry.h"

#include <string.h>

const Str ShellFoldersKey("Software/Microsoft/Windows/CurrentVersion/Explorer/Shell Folders/");
const Str UninstallKey("Software/Microsoft/Windows/CurrentVersion/Uninstall/");
const Str DesktopValueName("Desktop");
const Str ProgramsValueName("Programs");
const Str DisplayNameValueName("DisplayName");
const Str UninstallStringValueName("UninstallString");

namespace {

constexpr REGSAM ReadWriteAccess = KEY_READ | KEY_WRITE;
constexpr REGSAM PruneAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
constexpr REGSAM TreeAccess = KEY_READ | DELETE;

enum class Walk { Open, Create };

// Opens every key named before the last "/" in turn, each beneath the one
// before; the previous key is closed as soon as the next one is open.
RegKey WalkPath(HKEY root, const Str& path, REGSAM access, Walk walk)
{
    RegKey key = RegKey::Borrow(root);
    Str rest(path);
    for (int i = rest.Find('/'); i >= 0; i = rest.Find('/')) {
        Str name = rest.Left(i);
        HKEY sub = nullptr;
        LONG status = walk == Walk::Open
            ? RegOpenKeyExA(key.Get(), name.CStr(), 0, access, &sub)
            : RegCreateKeyExA(key.Get(), name.CStr(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                              &sub, nullptr);
        if (status != ERROR_SUCCESS)
            return RegKey();
        key = RegKey(sub);
        rest.DropLeft(i + 1);
    }
    return key;
}

bool PruneBeneath(HKEY parent, const Str& path)
{
    int slash = path.Find('/');
    if (slash < 0)
        return true;
    Str name = path.Left(slash);
    bool empty;
    {
        HKEY sub = nullptr;
        if (RegOpenKeyExA(parent, name.CStr(), 0, PruneAccess, &sub) != ERROR_SUCCESS)
            return false;
        RegKey key(sub);
        if (!PruneBeneath(key.Get(), Str(path.PtrAt(slash + 1))))
            return false;
        DWORD subKeys = 0;
        DWORD values = 0;
        if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return true;
        empty = subKeys == 0 && values == 0;
    }
    if (!empty)
        return true;
    // An empty component opens parent itself; deleting it by that name would
    // remove parent, which the level above decides about under its own name.
    if (name.IsEmpty())
        return true;
    return RegDeleteKeyA(parent, name.CStr()) == ERROR_SUCCESS;
}

const Str& CachedShellFolder(const Str& valueName, Str& cache, bool& read)
{
    if (!read) {
        RegistryReadString(ShellFoldersKey + valueName, cache, HKEY_CURRENT_USER);
        read = true;
    }
    return cache;
}

}  // namespace

RegKey RegistryOpenPath(HKEY root, const Str& path)
{
    return WalkPath(root, path, KEY_QUERY_VALUE, Walk::Open);
}

RegKey RegistryCreatePath(HKEY root, const Str& path)
{
    return WalkPath(root, path, ReadWriteAccess, Walk::Create);
}

Str RegistryValueName(const Str& path)
{
    return Str(path.PtrAt(path.FindLast('/') + 1));
}

bool RegistryHasValue(const Str& path, HKEY root)
{
    RegKey key = RegistryOpenPath(root, path);
    return key && RegQueryValueExA(key.Get(), RegistryValueName(path).CStr(), nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
}

void RegistryReadString(const Str& path, Str& out, HKEY root)
{
    out = "";
    RegKey key = RegistryOpenPath(root, path);
    if (!key)
        return;
    char buffer[RegistryValueBufferSize] = {};
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key.Get(), RegistryValueName(path).CStr(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return;
    // Data that fills the buffer without a terminator is not a whole text.
    if (memchr(buffer, 0, sizeof buffer) == nullptr)
        return;
    out = buffer;
}

bool RegistryWriteString(const Str& path, const Str& value, HKEY root)
{
    RegKey key = RegistryCreatePath(root, path);
    if (!key)
        return false;
    // The terminator is stored with the text: readers of REG_SZ data are
    // entitled to find it, and many do not check for it.
    DWORD size = static_cast<DWORD>(value.Length()) + 1;
    return RegSetValueExA(key.Get(), RegistryValueName(path).CStr(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.CStr()), size) == ERROR_SUCCESS;
}

bool RegistryWriteNumber(const Str& path, uint32_t value, HKEY root)
{
    RegKey key = RegistryCreatePath(root, path);
    if (!key)
        return false;
    DWORD data = value;
    return RegSetValueExA(key.Get(), RegistryValueName(path).CStr(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS;
}

bool RegistryReadNumber(const Str& path, uint32_t& out, HKEY root)
{
    RegKey key = RegistryOpenPath(root, path);
    if (!key)
        return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key.Get(), RegistryValueName(path).CStr(), nullptr, &type, reinterpret_cast<BYTE*>(&data),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return false;
    out = data;
    return true;
}

bool RegistryDeleteValue(const Str& path, HKEY root)
{
    {
        RegKey key = WalkPath(root, path, KEY_SET_VALUE, Walk::Open);
        if (!key)
            return true;
        RegDeleteValueA(key.Get(), RegistryValueName(path).CStr());
    }
    return RegistryPruneEmptyKeys(root, path);
}

bool RegistryPruneEmptyKeys(HKEY root, const Str& path)
{
    return PruneBeneath(root, path);
}

bool RegistryDeleteKeyTree(HKEY parent, const Str& name)
{
    if (name.IsEmpty())
        return false;
    {
        HKEY sub = nullptr;
        if (RegOpenKeyExA(parent, name.CStr(), 0, TreeAccess, &sub) != ERROR_SUCCESS)
            return false;
        RegKey key(sub);
        // Always the first sub-key: each pass deletes it, so the index never
        // moves. A sub-key that cannot be deleted ends the walk.
        char child[256];
        for (;;) {
            DWORD length = sizeof child;
            LONG status = RegEnumKeyExA(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status != ERROR_SUCCESS || !RegistryDeleteKeyTree(key.Get(), Str(child)))
                return false;
        }
    }
    return RegDeleteKeyA(parent, name.CStr()) == ERROR_SUCCESS;
}

const Str& DesktopFolder()
{
    static Str cache;
    static bool read = false;
    return CachedShellFolder(DesktopValueName, cache, read);
}

const Str& ProgramsFolder()
{
    static Str cache;
    static bool read = false;
    return CachedShellFolder(ProgramsValueName, cache, read);
}
