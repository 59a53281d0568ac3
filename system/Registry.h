#pragma once

#include <stdint.h>
#include <windows.h>

#include "core/Str.h"
#include "system/Handles.h"

// Registry values named by one text: a root key chosen by the caller plus a
// path of "/"-separated components. Every component before the last "/"
// names a key beneath the previous one; the text after the last "/" is the
// value name, so a path ending in "/" names the key's default value and a
// path without "/" names a value directly in the root. Components go to the
// system as they stand. Values are REG_SZ strings, read through a buffer of
// RegistryValueBufferSize bytes, or REG_DWORD numbers.
//
// No key stays open between calls, and the caller's root is never closed.

extern const Str ShellFoldersKey;  // per-user shell folders, under HKEY_CURRENT_USER
extern const Str UninstallKey;     // entries of the installed-software list, under HKEY_LOCAL_MACHINE
extern const Str DesktopValueName;
extern const Str ProgramsValueName;
extern const Str DisplayNameValueName;
extern const Str UninstallStringValueName;

// Room for a path of MAX_PATH UTF-16 characters in UTF-8, the programs'
// code page (three bytes at most each): whatever path the install writes
// (PATH, the uninstall command), the uninstaller reads back.
constexpr int RegistryValueBufferSize = 3 * 260;

// The key holding path's value, opened for querying values; the root itself
// when path has no "/". Empty (false) when a key along the path is missing.
RegKey RegistryOpenPath(HKEY root, const Str& path);

// As RegistryOpenPath, creating missing keys, opened for reading and writing.
RegKey RegistryCreatePath(HKEY root, const Str& path);

// The text after the last "/", or the whole path when there is none.
Str RegistryValueName(const Str& path);

// out receives the value's text, or "" when the key or value is missing or
// the value does not fit the buffer with its terminator.
void RegistryReadString(const Str& path, Str& out, HKEY root);

// Whether the value at path is there, of whatever type and however empty.
bool RegistryHasValue(const Str& path, HKEY root);

// Sets the value, creating the keys along the path. False when a key cannot
// be opened or created or the value cannot be set.
bool RegistryWriteString(const Str& path, const Str& value, HKEY root);

// Sets a REG_DWORD value, creating the keys along the path; false as
// RegistryWriteString.
bool RegistryWriteNumber(const Str& path, uint32_t value, HKEY root);

// The REG_DWORD value at path; false, with out untouched, when the key or
// value is missing or the value is of another type.
bool RegistryReadNumber(const Str& path, uint32_t& out, HKEY root);

// Deletes the value, then prunes the keys that became empty. True when the
// key path does not exist (nothing to delete); otherwise the pruning's
// result.
bool RegistryDeleteValue(const Str& path, HKEY root);

// Deletes, deepest first, every key along path that holds neither values nor
// sub-keys, stopping at the first one that still holds something. The value
// name is never taken for a key. False when a key along the path cannot be
// opened or an empty key cannot be deleted.
bool RegistryPruneEmptyKeys(HKEY root, const Str& path);

// Deletes the key name directly beneath parent with everything beneath it,
// deepest first. False when the key is missing or something in it could not
// be deleted. An empty name is refused: it would name parent itself.
bool RegistryDeleteKeyTree(HKEY parent, const Str& name);

// The per-user desktop and Start Menu programs folders from the Shell
// Folders key. Read once per process, on first use, whatever the outcome:
// an empty answer is kept too.
const Str& DesktopFolder();
const Str& ProgramsFolder();
