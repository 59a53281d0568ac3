#pragma once

#include <stdint.h>

#include "core/DynArray.h"
#include "core/Str.h"
#include "streams/Stream.h"
#include "system/PathRules.h"  // JoinPath, DirectoryOfPath, PathStartsWith over the plan's paths

// The install manifest and the installation log share one line grammar:
//
//   FILE=path[,packed[,checksum]]
//   LINK=name[,pif[,desktop[,target[,arguments[,icon[,iconIndex]]]]]]
//   KEY=value name (commas included)
//   EXT=extension[,description[,opener[,iconFile[,iconIndex]]]]
//   DIR=path (the log only: a folder the install created, below the install
//            directory; InstallDirEntry for the install directory itself)
//   MENU=folder (the log only: the Start Menu folder, relative to the
//            Programs folder, of the LINK lines that follow it; commas
//            included)
//
// A line ends at LF (a CR before it is dropped); lines longer than 2,047
// bytes are read in pieces. Empty lines, lines whose first byte is ";", lines
// without "=" and lines whose keyword (the exact, case-sensitive text before
// the first "=") is none of the six are skipped: a reader that knows fewer
// keywords (an older uninstaller and its DIR and MENU lines) passes over the others. Values split at every ","
// without trimming; a field missing at the end takes its default.
//
// The checksum of a FILE line is the CRC-32C of the file's bytes as
// installed (core/Checksum.h), written as exactly eight lowercase
// hexadecimal digits ("FILE=Docs\Read.txt,0,e3069283"). It is optional:
// a line without it, or with a third field in any other form, installs
// unchecked (pak check reports the other forms). The log never carries it.

// The DIR value that stands for the install directory itself: recorded when
// the install made it, so that everything in it is the installation's.
constexpr char InstallDirEntry[] = ".";

// The DIR value of the folder level steps above the install directory
// ("..", "..\\..", ...): one the wizard made for it ("C:\\Brenlo Apps" for
// "C:\\Brenlo Apps\\Quorvex"), removed at uninstall when empty. The value
// climbs out of the install directory, so an uninstaller that reads DIR
// values by the log's rules alone passes over it.
Str FolderAboveEntry(int level);

// The level of a value in FolderAboveEntry's exact form; 0 for any other.
int FolderAboveLevel(const Str& value);

// The seven size groups; the first six are also the indexes of the
// component choices.
enum Component {
    Engine,
    Editor,
    MediaFiles,
    ExampleDatabase,
    RealTimeClip,
    MpegClip,
    Common,
};
constexpr int ComponentCount = 7;

struct FileEntry {
    // Relative path with backslashes: below the setup directory, below the
    // install directory, and the member name in Setup.pak.
    Str path;
    // 0: plain file next to Setup; non-zero: member of Setup.pak.
    int packed = 0;
    // Whether the line carries a well-formed checksum, and its value.
    bool hasChecksum = false;
    uint32_t checksum = 0;
};

struct LinkEntry {
    Str name;  // shortcut file name without extension
    bool pif = false;
    bool desktop = false;  // desktop instead of the Start Menu folder
    Str target;  // relative to the install directory
    Str arguments;  // "%s" stands for the install directory
    Str icon;  // relative to the install directory; empty: the target
    int iconIndex = 0;
    // The Start Menu folder the shortcut was made in, relative to the
    // Programs folder, when the log names it (a MENU line before the LINK
    // line); without one it is the product's MENU value. Outside input.
    Str menuFolder;
    bool menuFolderKnown = false;
};

// The name of a value under the product's registry key.
using KeyEntry = Str;

struct ExtEntry {
    Str extension;  // without the dot
    Str description;
    Str opener;  // empty: the type gets no open command
    Str iconFile;
    int iconIndex = 0;
};

class InstallPlan {
public:
    // Opens source (a constructed, closed stream), reads it to its end, adds
    // its records to the plan and closes it; afterwards the MIDI mappings
    // folder (core/Product.h) is appended to directories. Nothing but the
    // text is read: no file the records name is opened.
    //
    // False only when source cannot be opened; the plan is then unchanged.
    // A source that stops giving bytes before its end (a read error) ends the
    // reading as if the end had come.
    bool Parse(Stream& source);

    // Relative directories to create below the install directory, in
    // first-seen order, none two equal ignoring case, then "MIDI mappings".
    DynArray<Str> directories;
    DynArray<FileEntry> files;
    DynArray<LinkEntry> links;
    DynArray<KeyEntry> keys;
    DynArray<ExtEntry> extensions;
    // The DIR values in the order read: folders the install created, which
    // are the only ones whose leftover files the uninstaller may offer to
    // delete. Outside input like every path of the log; a manifest has none.
    DynArray<Str> createdDirectories;

private:
    // The folder of the LINK lines that follow, from the last MENU line.
    Str menuFolder;
    bool menuFolderKnown = false;

    void AddFile(Str& value);
    void AddLink(Str& value);
    void SetMenuFolder(const Str& value);
    void AddExtension(Str& value);
    void AddDirectoryOf(const Str& path);
};

// The size group of a manifest path, by the product's paths (core/Product.h):
// the first of these that holds, with equality case-sensitive and prefixes
// compared ignoring case: the engine's file Engine; the editor's file or its
// folder's prefix Editor; the real-time clip RealTimeClip; the MPEG clip
// MpegClip; the media folder's prefix MediaFiles; the database folder's
// prefix ExampleDatabase; anything else Common.
Component ComponentOfPath(const Str& path);

// The number at the start of a field: blanks, an optional sign and decimal
// digits; 0 when there are none. Values beyond the 32-bit range saturate.
int FieldNumber(const char* field);
