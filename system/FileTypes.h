#pragma once

#include <stdint.h>

#include "core/Str.h"

// The two registrations with the shell that the install writes and the
// uninstall removes: document file types beneath HKEY_CLASSES_ROOT, and the
// product's entry in the list of installed software beneath
// HKEY_LOCAL_MACHINE. Failures of single registry calls are passed over:
// a registration left half-written stays as far as it got.
//
// A file type for extension ext (no dot, letter case kept) is the key
// ".ext", whose default value names the class "ext_auto_file", and the class
// key with the description, the optional shell verb and command, and the
// DefaultIcon. A key that holds no value anywhere below it (what a
// registration cut off between making a key and writing its value leaves)
// is removed as part of the type. Extensions that are empty or hold "/" or "\" name no single
// key and are ignored.

// Writes the file type. The verb, its label and the command ("program" "%1")
// are written only when program is not empty; the verb becomes the default
// one when defaultVerb is set. The icon is iconFile, or program when iconFile
// is empty, with iconIndex.
void RegisterFileType(const Str& extension, const Str& description, const Str& program, const Str& iconFile,
                      int iconIndex, const Str& verb, const Str& verbLabel, bool defaultVerb);

// Removes the file type that RegisterFileType wrote for program, iconFile
// and iconIndex (absolute paths, as they were registered), as far as it is
// still that one. The class key goes with all beneath it only while it
// holds our type: its open command is the one written for program, or, for
// a type registered without a program, it has no open command and its icon
// is the one written. A class the user or another program made under that
// name stays, and so does the extension key that names it. The extension
// key goes, with all beneath it, when the class went or was not there and
// its default value still names that class: an extension that another
// program has taken over since, or one that was never ours ("exe", "txt"),
// keeps its association.
void UnregisterFileType(const Str& extension, const Str& program, const Str& iconFile, int iconIndex);

// The values of a product's entry in the list of installed software, as
// Windows' Settings and Programs and Features read them. An empty text and
// a zero are values the entry does not hold.
struct UninstallEntry {
    Str displayName;
    // A command line: the program's path in double quotes, so that no
    // "C:\Program.exe" is started in its place. Entries of earlier kits
    // hold the path unquoted.
    Str uninstallString;
    Str displayIcon;  // program,index
    Str displayVersion;
    Str publisher;
    Str installLocation;
    Str installDate;  // yyyymmdd
    uint32_t estimatedSize = 0;  // KiB
    uint32_t noModify = 0;  // 1: Settings offers no Modify
    uint32_t noRepair = 0;  // 1: nor Repair
};

// Writes the entry Uninstall\productName with the values entry holds,
// DisplayName and UninstallString first. Product names that are empty or
// hold "/" or "\" are ignored, as extensions are.
void RegisterUninstallEntry(const Str& productName, const UninstallEntry& entry);

// The entry's values as they are; false when it has no UninstallString.
bool ReadUninstallEntry(const Str& productName, UninstallEntry& entry);

// The entry's UninstallString as it stands, quoted (this kit's) or not (an
// earlier kit's): UninstallCommandProgram reads both. Empty when there is
// none.
Str UninstallEntryCommand(const Str& productName);

// The program an UninstallString starts, as CreateProcess reads the
// command: the text between its first two double quotes when it starts
// with one, else the whole text (the unquoted path an earlier kit wrote).
Str UninstallCommandProgram(const Str& command);

// Deletes every value RegisterUninstallEntry writes, DisplayName first (an
// entry without it is no longer listed) and UninstallString last; the key
// goes once it holds nothing else. The Uninstall key above it stays,
// whatever it still holds.
void UnregisterUninstallEntry(const Str& productName);

// The class name of an extension's file type: ext + "_auto_file".
Str FileTypeClassName(const Str& extension);
