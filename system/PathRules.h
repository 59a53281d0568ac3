#pragma once

#include "core/DynArray.h"
#include "core/Str.h"

// The portable rules over Windows paths held in Str values (UTF-8, the
// programs' code page): joining and splitting, what the log may name, and
// what a person may type as the install directory or the Start Menu folder.
// Nothing here asks the system; system/Paths is the side that does.

// Windows' path limit, MAX_PATH: 260 UTF-16 characters with the
// terminating NUL, so a path holds at most 259. The A functions convert a
// path to UTF-16 before the limit applies, so lengths are counted in UTF-16
// characters (Utf16Length), never in bytes.
constexpr int MaxPathLength = 259;

// CreateDirectory's own limit is 248 characters, room kept for an 8.3 name
// below the directory; taken with the NUL, a directory holds at most 247.
constexpr int MaxDirectoryLength = 247;

// The number of UTF-16 characters of text: one for each character of the
// basic plane, two for one beyond it (a four-byte sequence). A byte that
// starts no valid sequence counts as one, as the system's conversion puts
// one replacement character for it.
int Utf16Length(const Str& text);

// Whether path starts with prefix, ignoring case, as the component rules
// compare folders.
bool PathStartsWith(const Str& path, const char* prefix);

// The directory part of a path: the text before its last backslash, or up to
// and including its first colon when it has no backslash, with trailing
// backslashes removed; empty when it has neither.
Str DirectoryOfPath(const Str& path);

// A plan's path below a directory: dir, a backslash, path.
Str JoinPath(const Str& dir, const Str& path);

// Whether path is root or lies below it, letter case aside, judged by the
// text: "C:\A\B" is below "C:\A", "C:\AB" is not, and everything is below
// a drive written as "C:".
bool IsAtOrBelow(const Str& path, const Str& root);

// The log is read back from the user's disk, where anything can have
// changed it: its entries are checked before anything is deleted.

// Whether a FILE path (or a directory derived from one) stays inside the
// install directory: relative, no drive, no leading separator, and no
// component made only of dots (Windows reads "..", and "..." once its
// trailing dots are dropped, as the parent). Both "\" and "/" separate.
bool IsInsideInstallDir(const Str& path);

// Whether a LINK name names a file directly in the shortcut folder: not
// empty, no separator, no drive, and not made only of dots.
bool IsPlainLinkName(const Str& name);

// Why a typed folder is refused; None when it is accepted. The texts the
// user sees are the wizard's (one for each fault).
enum class PathFault {
    None,
    Empty,
    Relative,  // no drive, a drive without backslash ("C:Quorvex"), a leading backslash
    DriveAlone,  // "C:", which means the drive's current directory
    Network,  // \\server\share
    DevicePath,  // \\?\ and \\.\ paths
    BadCharacter,  // < > : " | ? * or a control character
    DeviceName,  // CON, PRN, AUX, NUL, COM1..9, LPT1..9, with or without an extension
    BadName,  // a name made only of dots, or one ending with a dot or a blank inside the path
    NameTooLong,  // a name of more than the 255 characters Windows stores
    DriveRoot,  // "C:\"
    WindowsFolder,  // the Windows directory or below it
    StartupFolder,  // Startup or below it: what lies there runs at every logon
    ProgramFiles,  // a Program Files directory itself
    UserFolder,  // the profile or one of its known folders itself
    KnownFolder,  // any other folder the system knows by name, itself
    SetupFolder,  // Setup's own directory, inside it or holding it
    OutsidePrograms,  // a menu folder with a drive, a leading backslash or ".."
    TooLong,  // a path of the install would pass Windows' limit
};

// The install directory as typed, in the form the install uses: blanks at
// both ends of the text dropped, "/" read as "\", repeated and trailing
// backslashes dropped, and the dots and blanks that end the last name
// dropped, as Windows drops them. The result must be an absolute local path
// "X:\name..." whose names pass NameFault. normal is assigned only when the
// verdict is None.
PathFault NormalInstallDir(const Str& typed, Str& normal);

// The Start Menu folder as typed, relative to the Programs folder, by the
// uninstaller's rules (IsInsideInstallDir) and the names Windows can
// create: "/" read as "\", backslashes at both ends and repeated ones
// dropped, the dots and blanks ending the last name dropped. Empty is
// accepted: the shortcuts then go into the Programs folder itself. normal
// is assigned only when the verdict is None.
PathFault NormalMenuFolder(const Str& typed, Str& normal);

// The fault of a path the install makes exactly as written below a folder
// (a FILE path, a LINK name): a name with a forbidden character, a device
// name, one made of dots or ending with a dot or a blank (Windows would
// make another name than the one written), one longer than Windows stores.
// Empty names between backslashes are passed over. None when Windows makes
// every name as written.
PathFault RelativeNameFault(const Str& path);

// What a folder that must not be installed into covers.
enum class Guard {
    Itself,  // the folder alone
    ItselfAndBelow,  // the folder and everything in it
    ItselfBelowAndAbove,  // also every folder holding it
};

struct GuardedFolder {
    Str path;  // full path without a trailing backslash
    Guard guard;
    PathFault fault;
};

// The fault of the first guard that covers dir (both full paths, compared
// by text ignoring case), None when none does.
PathFault GuardedFolderFault(const Str& dir, const DynArray<GuardedFolder>& guards);

// By how many characters (UTF-16) the longest of base + "\" + name, over
// names, passes limit; 0 when all fit.
int PathExcess(const Str& base, const DynArray<Str>& names, int limit);
