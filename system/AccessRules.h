#pragma once

#include "core/Str.h"

// The portable rules over a folder's permissions, which Setup reads and
// writes as security descriptor strings (SDDL, Microsoft's text form of an
// owner and an access control list, "O:BAD:PAI(A;OICI;FA;;;SY)..."), so
// that the host build tests them; system/FolderSecurity reads a folder's
// and makes folders with one.
//
// Administrators, SYSTEM and TrustedInstaller are the trusted accounts:
// what they can do an administrator could do anyway. CREATOR OWNER counts
// with them: on a folder itself such an entry gives nothing, and in one
// Setup makes it becomes Setup's owner, which is the Administrators group
// when it runs elevated, as its manifest asks. Every other account, Users,
// Authenticated Users, Everyone, a person's own account, is not trusted: a
// program of that user that an administrator starts later runs with the
// administrator's rights. Deny entries are not weighed: they can only make
// a folder that these rules call open less open, never the other way.

// The descriptor Setup gives a folder it makes where the folder's place
// would give it less: the protection of Program Files, Administrators and
// SYSTEM full control and Users read and execute, for the folder, its
// folders and its files, protected from what the folders above pass on.
const char* ProtectedFolderSddl();

// Whether the folder of descriptor sddl lets an untrusted account change
// what it holds: an entry that applies to the folder itself (not inherit
// only) allows one of them to add, delete or write files or folders, or
// to change the permissions or the owner; or the owner is untrusted (an
// owner can always change the permissions); or the folder has no list at
// all (NO_ACCESS_CONTROL: everyone may do everything). False for a text
// without its list or that does not read as a descriptor: nothing is
// claimed about a folder whose permissions were not read.
bool LetsUntrustedChange(const Str& sddl);

// Whether a folder made in the folder of descriptor sddl would inherit
// from it the right of an untrusted account to change it or the files made
// in it: an entry that a new folder inherits (container inherit, or object
// inherit without no-propagate, which passes on to the files) allows one of
// them what LetsUntrustedChange looks for. True also for no list at all and
// for a text that does not read as a descriptor, so that a folder whose
// place was not read is protected all the same.
bool PassesOnUntrustedChange(const Str& sddl);
