#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "manifest/InstallPlan.h"

// The files left after the logged ones are gone (the user's documents,
// files the product made, files that failed to delete), looked for only in
// the folders the installation created: log.createdDirectories are its DIR
// values, relative to installDir, InstallDirEntry standing for
// installDir itself. A folder that was there before the install is named by
// no DIR line and never walked, so an install into a folder of the user's
// never offers the user's files; a log without DIR lines (written by an
// older Setup) offers nothing.
//
// The values are outside input: each must be held by the install
// directory as every log entry must (InstallTree::Holds: inside by its text,
// and an entry of its own inside by what it reaches, not a link); a folder that lies in
// another walked one is walked once, with it. Each walk goes depth first in
// the order the system returns the entries: with a list it appends each
// file's path relative to installDir, without one it deletes the file. The
// uninstaller, its log and the list of the next start's deletions an install
// took back (PRODUCT_TAKEN_BACK_LIST) at the top are skipped (exactly their
// names): the uninstall removes them itself, last; so are the files the log names,
// which are the uninstall's to remove or keep whatever held them (letter
// case aside). Names are read whole, of any length Windows allows.
// Directories are neither listed nor
// deleted. Every entry is judged by what it reaches: links (junctions,
// symbolic links, a host's symlinks under Wine, file links included) are
// neither entered, listed nor deleted, so nothing outside the install
// directory is ever touched.
void ScanLeftoverFiles(const Str& installDir, const InstallPlan& log, DynArray<Str>* list);
