#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// What the archive tool does, as functions over paths; the command line in
// main.cpp only parses arguments and prints. Every operation returns false
// with a one-line message in error when it fails.
//
// Members are stored as Setup reads them: the file compressed (4-byte
// original length, then groups), then scrambled, written through the
// writing side of PackReader.

struct MemberInfo {
    std::string name;
    uint32_t storedSize = 0;
    uint32_t originalSize = 0;
};

struct BuildOptions {
    // Directory the member names are relative to.
    std::string sourceDir = ".";
    // Executable to put the archive behind; empty for a plain archive.
    std::string prefixExe;
    // Compression threads; 0 for all hardware threads.
    int threads = 0;
};

// Builds archivePath from the files named (member names as the manifest
// writes them, with backslashes; each read from sourceDir). The archive is
// written beside its final name and renamed into place only when complete,
// so a failed build leaves no half-written archive and keeps an old one.
bool BuildArchive(const std::string& archivePath, const std::vector<std::string>& names, const BuildOptions& options,
                  std::string& error);

bool ListArchive(const std::string& archivePath, std::vector<MemberInfo>& members, std::string& error);

// Decodes each named member (every member when names is empty) into
// outputDir, sub-directories created as the names say. A member whose name
// would leave outputDir is refused.
bool ExtractArchive(const std::string& archivePath, const std::vector<std::string>& names,
                    const std::string& outputDir, std::string& error);

// Decodes every member and checks its length against the recorded one.
// problems gets one line per damaged member.
bool VerifyArchive(const std::string& archivePath, std::vector<std::string>& problems, std::string& error);

// The host path of a member name: backslashes become the platform's separator.
std::string MemberPath(const std::string& dir, const std::string& name);

// Why a member name cannot be stored, or empty when it can.
std::string CheckMemberName(const std::string& name);
