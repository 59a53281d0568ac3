#pragma once

// The product this kit installs, in one place: its names, its registry key,
// the program and archive names of its CD, and the paths its component
// rules look at. The engine, the launcher, the archive tool and the tests
// take them from here; Setup's string table takes its texts from the same
// macros, so a name cannot differ between the code and the table. Only
// #define lines above the guard: the resource compiler reads this file.

#define PRODUCT_TITLE "Quorvex"
#define PRODUCT_COMPANY "Brenlo"
// Under HKEY_LOCAL_MACHINE, in the registry layer's "/"-separated form.
#define PRODUCT_KEY "Software/Brenlo/Quorvex/"
#define PRODUCT_VALUE_PATH "PATH"
#define PRODUCT_VALUE_MENU "MENU"
#define PRODUCT_VALUE_BPATH "BPATH"
#define PRODUCT_VALUE_DBP0 "DBP0"
#define PRODUCT_DEFAULT_INSTALL_DIR "C:\\Program Files\\Quorvex"
#define PRODUCT_DEFAULT_MENU_FOLDER "Quorvex"
// The release's version, as the list of installed software shows it. A
// release sets it through the build's KIT_VERSION (make cd VERSION=...).
#ifndef PRODUCT_VERSION
#define PRODUCT_VERSION "1.0"
#endif

// The CD's install program, the copy of it that uninstalls, the
// installation log and the package archive.
#define PRODUCT_SETUP_EXE "Setup.exe"
#define PRODUCT_UNINSTALL_EXE "Uninstall.exe"
#define PRODUCT_UNINSTALL_LOG "Uninstall.log"
// The uninstaller while it is copied, renamed PRODUCT_UNINSTALL_EXE once
// whole.
#define PRODUCT_UNINSTALL_PARTIAL "Uninstall.tmp"
// The log of a run over an earlier installation while it is written,
// before it replaces the earlier one in one rename.
#define PRODUCT_LOG_PARTIAL "Uninstall.log.new"
// What a run over an earlier installation keeps of a file it replaces, the
// file's name followed by this, until the run has succeeded.
#define PRODUCT_KEPT_SUFFIX ".kept"
// The deletions at the next start that a run took back in its folder, one
// path a line, while the run goes: it asks for them again if it fails, and
// a run cut off leaves them to the next run.
#define PRODUCT_TAKEN_BACK_LIST "Uninstall.del"
#define PRODUCT_PACK_NAME "Setup.pak"
// Where the plain files lie, relative to Setup's directory; the copy's
// messages name them through it.
#define PRODUCT_DATA_DIR "."

// A file type's description when its EXT line gives none: the extension
// followed by this.
#define PRODUCT_FILE_TYPE_SUFFIX " File"

#ifndef RC_INVOKED

namespace product {

// The registry key in the system's own "\" form, as tests and tools that
// call the registry directly name it; the company key above it.
constexpr const char CompanyRegistryKey[] = "Software\\Brenlo";
constexpr const char RegistryKey[] = "Software\\Brenlo\\Quorvex";

// The paths the component rules look at, relative to the install directory.
// A path equal to EngineFile is the engine; EditorFile or one starting with
// EditorFolder the editor; RealTimeClipFile and MpegClipFile the two clips;
// one starting with MediaFolder the example media files and one starting
// with DatabaseFolder the example database.
constexpr const char EngineFile[] = "QUORVEX.EXE";
constexpr const char EditorFile[] = "Editor.exe";
constexpr const char EditorFolder[] = "Test";
constexpr const char MediaFolder[] = "Samples";
constexpr const char DatabaseFolder[] = "Database";
constexpr const char RealTimeClipFile[] = "Database\\QUORVEX.DMO";
constexpr const char MpegClipFile[] = "QUORVEX.MPG";
// The example database the DBP0 value names, inside DatabaseFolder.
constexpr const char DatabaseFile[] = "Database.kyb";

// Every install creates this directory and logs this file in it, which no
// FILE line of the manifest names.
constexpr const char MidiMappingsFolder[] = "MIDI mappings";
constexpr const char MidiMappingsLogLine[] = "FILE=MIDI mappings\\foo.qmm";

// The installation log's two comment lines, before its empty line.
constexpr const char LogHeaderLine1[] = "; Brenlo Setup LOG file";
constexpr const char LogHeaderLine2[] = "; Please do not edit or delete this file...";

}  // namespace product

#endif
