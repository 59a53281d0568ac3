#pragma once

#include <functional>

#include "core/Str.h"
#include "manifest/InstallPlan.h"
#include "streams/Stream.h"

// The installation log, "Uninstall.log" in the install directory: the one
// record of an install that the uninstaller has. It is written in the
// manifest's own grammar, so the manifest parser reads it back:
//
//   ; Brenlo Setup LOG file
//   ; Please do not edit or delete this file...
//   (empty line)
//   DIR=.                 the install directory, when the install made it
//   DIR=..                one per folder above it that the wizard made for
//   DIR=..\..             it, the nearest first (FolderAboveEntry)
//   DIR=...               the DIR lines of the log this one replaces, from
//                         an earlier install into the same folder
//   DIR=path              one per folder the install makes below it, each
//                         written before the folder is made
//   FILE=path             one per file copied, in manifest order
//   FILE=MIDI mappings\foo.qmm
//   KEY=name              one per KEY line of the manifest
//   EXT=extension         one per EXT line of the manifest
//   MENU=folder           the Start Menu folder of the LINK lines after it
//   LINK=name,pif,desktop one per shortcut the install attempted
//
// The DIR lines are what lets the uninstaller tell the installation's
// folders from the user's: it offers to delete leftover files only in the
// folders they name. A folder that was there before the install is never
// named, and a DIR line whose folder was not made after all names nothing
// of the user's. The MENU lines let the uninstaller find every shortcut of
// an installation whose earlier runs used other Start Menu folders.
// Uninstallers that know only the first four keywords skip DIR and MENU
// lines (manifest/InstallPlan.h), and take their folder from the product's
// MENU value.
//
// Every line, the last and the empty one included, ends with CR LF. The
// header lines and the MIDI mappings line are the product's
// (core/Product.h).

// Writes the three header lines.
void WriteLogHeader(Stream& log);
// Appends them to lines.
void LogHeaderLines(DynArray<Str>& lines);

// The DIR line of relative, a folder below the install directory, or
// InstallDirEntry for the install directory itself.
Str CreatedDirectoryLine(const Str& relative);

// The MENU line of the Start Menu folder menuFolder.
Str MenuFolderLine(const Str& menuFolder);

// The LINK line of link.
Str LinkLine(const LinkEntry& link);

// Writes line and its CR LF to log, whole: while it does not go whole,
// takes back the part written and asks askRetry (true for Retry). The log
// is written ahead of what it names, so a line that cannot be written
// stops the run before its item is made. False after Cancel.
bool WriteLogLine(Stream& log, const Str& line, const std::function<bool()>& askRetry);

// The FILE, KEY, EXT, MENU and LINK records of earlier, the log of an
// earlier install into the same folder that this one replaces, each
// distinct line once (a LINK line once per folder), in log order. Links
// whose log names no folder were made in earlierMenu, the product's MENU
// value before this run. They stay the installation's until this install
// has made them again: a run cut off before that must not leave them
// without a record. Appended to lines.
void EarlierRecords(const InstallPlan& earlier, const Str& earlierMenu, DynArray<Str>& lines);

// A shortcut's arguments with every "%s" replaced by the install directory
// and every "%%" by "%". The text comes from the manifest, so it is never
// used as a format: any other "%" stays as it is.
Str ExpandLinkArguments(const Str& arguments, const Str& installDir);
