#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "manifest/InstallPlan.h"

// The release CD folder as the release command makes it and as Setup reads
// it: the manifest read by Setup's own parser (InstallPlan), never by a
// reader of the tool's.

// Lays out cdDir (a new, empty folder): each plain FILE line's file copied
// from productDir under its exact name, and Setup.pak built from the packed
// ones (any non-zero flag, as Setup takes it). The manifest is read as
// Setup reads it: a last line without its end counts like any other. False
// with error on the first thing that cannot be done.
bool LayOutCd(const std::string& manifestPath, const std::string& productDir, const std::string& cdDir,
              int threads, std::string& error);

// What a checked CD holds, as the wizard counts it.
struct CdSummary {
    int plainFiles = 0;
    int packedFiles = 0;
    // Bytes per size group, as the components page counts them (Setup.exe
    // in Common): the decoded length of a packed member, a plain file's
    // length.
    int64_t componentSizes[ComponentCount] = {};
    // Bytes of every file of the folder, as the medium holds them.
    int64_t folderBytes = 0;
};

// Checks cdDir as Setup will read it: the manifest is the one Setup.exe
// carries in its resource "TXT" 122; every FILE line must find a plain file
// of its exact name on the CD (no link, no longer than Setup counts) or a
// member of Setup.pak (flag 1), with the checksum the line carries (every
// line must carry one); the folder holds autorun.inf, autorun.exe, Setup.exe,
// Setup.pak when a line is packed, the plain files and the folders on their
// way, and nothing else. problems gets one line each; false with error only
// when Setup.exe or its manifest cannot be read.
bool CheckCd(const std::string& cdDir, std::vector<std::string>& problems, CdSummary& summary, std::string& error);

// Whether cdDir holds only what a CD folder of the release command holds
// (the entries listed above, checksums not read): an earlier release,
// which a new one may replace. problems names what else is there.
bool IsCdFolder(const std::string& cdDir, std::vector<std::string>& problems);

// Puts the folder at newPath in the place of outPath in one step: with
// renameat2's RENAME_EXCHANGE the two names trade places, so that outPath
// is at every moment the old folder or the new one, and newPath holds the
// old one afterwards; an absent outPath is taken without replacing one
// that appears meanwhile (RENAME_NOREPLACE). Where the file system (or
// Windows) cannot exchange, or options.twoSteps asks it, it falls back to
// two renames, outPath to newPath + ".old" and newPath to outPath, then the
// old one to newPath, and sets twoSteps: between the two, outPath does not
// exist, and options.betweenRenames (when set) is called there. A second
// rename that fails moves the old folder back. False with error when
// neither works.
struct ExchangeOptions {
    bool twoSteps = false;
    std::function<void()> betweenRenames;
};
bool ExchangeFolders(const std::string& newPath, const std::string& outPath, bool& twoSteps, std::string& error,
                     const ExchangeOptions& options = {});
