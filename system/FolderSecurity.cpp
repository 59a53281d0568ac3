#include "system/FolderSecurity.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "system/AccessRules.h"
#include "system/Paths.h"

namespace {

// A drive written as "C:" names the drive's current directory to the
// system: its root is "C:\".
Str SystemPath(const Str& path)
{
    if (path.Length() == 2 && path.CharAt(1) == ':')
        return path + "\\";
    return path;
}

// The nearest of path and its ancestors that exists; empty when none does.
Str NearestExisting(const Str& path)
{
    Str place = path;
    while (!DirectoryExists(place)) {
        int slash = place.FindLast('\\');
        if (slash < 0)
            return Str();
        place = place.Left(slash);
    }
    return place;
}

// The protection as a self-relative descriptor, which CreateDirectory takes
// through its security attributes.
class ProtectedDescriptor {
public:
    ProtectedDescriptor()
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(ProtectedFolderSddl(), SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            descriptor = nullptr;
        attributes.lpSecurityDescriptor = descriptor;
    }
    ~ProtectedDescriptor() { LocalFree(descriptor); }
    ProtectedDescriptor(const ProtectedDescriptor&) = delete;
    ProtectedDescriptor& operator=(const ProtectedDescriptor&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return descriptor != nullptr ? &attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace

bool ReadFolderSecurity(const Str& path, Str& sddl)
{
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    Str full = SystemPath(path);
    if (GetNamedSecurityInfoA(full.CStr(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return false;
    char* text = nullptr;
    bool ok = ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, what, &text,
                                                                   nullptr) != 0;
    if (ok)
        sddl = Str(text);
    LocalFree(text);
    LocalFree(descriptor);
    return ok;
}

bool IsFolderOpen(const Str& path)
{
    Str sddl;
    return ReadFolderSecurity(path, sddl) && LetsUntrustedChange(sddl);
}

bool CreateInstallDirectoryTree(const Str& path, DynArray<Str>* created)
{
    Str place = NearestExisting(path);
    if (place.EqualsNoCase(path))
        return true;
    Str sddl;
    bool protect = place.IsEmpty() || !ReadFolderSecurity(place, sddl) || PassesOnUntrustedChange(sddl);
    if (!protect)
        return CreateDirectoryTree(path, created);
    ProtectedDescriptor descriptor;
    // Without the descriptor, nothing is made: a folder open to every user
    // is what this function is there to prevent.
    return descriptor.Attributes() != nullptr && CreateDirectoryTree(path, created, descriptor.Attributes());
}
