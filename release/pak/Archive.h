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
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    // Read from the entry's own data, so that two entries of one name each
    // show theirs.
    uint32_t originalSize = 0;
    // Why the entry cannot be read (its data lie outside the archive, or
    // are too short to hold the original length); empty when it can.
    std::string damage;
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
// Without prefixExe, an existing archivePath that is not a plain archive
// (a program, say) is refused rather than replaced.
bool BuildArchive(const std::string& archivePath, const std::vector<std::string>& names, const BuildOptions& options,
                  std::string& error);

// Every entry of the directory in archive order, damaged ones included.
bool ListArchive(const std::string& archivePath, std::vector<MemberInfo>& members, std::string& error);

// Decodes each named member (every member when names is empty) into
// outputDir, sub-directories created as the names say. Before anything is
// written, a name that would leave outputDir, a name the archive lacks and
// a damaged entry are refused. Each file is decoded into a new file beside
// its final name and renamed over it once complete: a link already standing
// at the name is replaced, never written through, and a damaged member
// leaves no file behind and the old one as it was. A directory on the way
// that is a link (or not a directory) is refused.
bool ExtractArchive(const std::string& archivePath, const std::vector<std::string>& names,
                    const std::string& outputDir, std::string& error);

// Decodes every member and checks its length against the recorded one.
// problems gets one line per damaged member, per entry whose data lie
// outside the archive and per name entered twice.
bool VerifyArchive(const std::string& archivePath, std::vector<std::string>& problems, std::string& error);

// The checksum (core/Checksum.h) of a member's decoded bytes, as Setup
// installs them; false with error when it cannot be opened or is damaged.
bool MemberChecksum(const std::string& archivePath, const std::string& name, uint32_t& checksum, std::string& error);

// The checksum of a file's bytes; false when it cannot be read.
bool FileChecksum(const std::string& path, uint32_t& checksum);

// The host path of a member name: backslashes become the platform's separator.
std::string MemberPath(const std::string& dir, const std::string& name);

// A member name as printed: control bytes (below 0x20, and 0x7F) as \xNN,
// so that a name cannot move the cursor or pose as another line.
std::string PrintableName(const std::string& name);

// text followed by blanks up to width characters, for a column of a
// listing; text as it is when it has width characters or more. A character
// is one UTF-8 sequence (names are UTF-8); each byte that does not belong
// to a whole sequence counts as one, as a terminal shows it.
std::string PadToWidth(const std::string& text, size_t width);

// Why a member name cannot be stored, or empty when it can.
std::string CheckMemberName(const std::string& name);
