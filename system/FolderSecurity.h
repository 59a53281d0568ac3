#pragma once

#include "core/DynArray.h"
#include "core/Str.h"

// The permissions of the folders an installation lives in. A folder made in
// the root of the system drive inherits from it Modify for Authenticated
// Users, so that any user could replace the installed programs, which an
// administrator then runs elevated; Program Files gives Users read and
// execute only. The rules are system/AccessRules; the README says how
// Windows behaves.

// The folder's owner and permissions as a descriptor string (SDDL). False,
// with sddl untouched, when the system does not give them.
bool ReadFolderSecurity(const Str& path, Str& sddl);

// Whether the existing folder path lets anyone but administrators and the
// system change what it holds (LetsUntrustedChange), as the system reports
// its permissions. False when they cannot be read.
bool IsFolderOpen(const Str& path);

// As CreateDirectoryTree: creates path and its missing ancestors, with
// created as there. Where the nearest folder that exists already would
// pass on to a folder made in it the right of anyone but administrators
// and the system to change it (PassesOnUntrustedChange, or its permissions
// cannot be read), each folder this call makes gets ProtectedFolderSddl as
// it is created: there is no moment at which it exists with what its place
// passes on, so no other user can open it or put a file into it first.
// Elsewhere, under Program Files for one, the folders take what their
// place passes on, as any other folder there. A folder that exists is
// never changed.
bool CreateInstallDirectoryTree(const Str& path, DynArray<Str>* created);
