#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// A release engineer's check of an install manifest against the product
// tree and the archive built from it. It reports, line by line, everything
// that Setup would silently ignore or fail on only at copy time:
// - an unknown keyword, or blanks around a known one ("FILE =", " FILE=");
// - a line that is neither empty, a comment nor a record (no "=");
// - a byte-order mark before the first line (Setup reads it as part of
//   the first keyword);
// - a FILE path missing from the tree (plain files) or from the archive
//   (packed files), or reaching outside the install directory; a path with
//   a forward slash; one the tree has only in another letter case, or as a
//   folder, a FIFO, a device or a dangling link; a file longer than Setup's
//   31-bit byte counts (MaxFileBytes), told before any of it is read;
// - a KEY, or a field of an EXT line, with a blank at an end: Setup and the
//   uninstaller take the name as written, blank included;
// - a packed name longer than the archive's 16 bytes; a packed flag other
//   than 0 or 1;
// - a LINK target, LINK icon or EXT opener that no FILE line installs
//   ("Uninstall.exe", which Setup installs itself, is known);
// - a FILE path, LINK name, KEY or EXT named twice;
// - a FILE checksum (the third field) that is not eight lowercase
//   hexadecimal digits, or that differs from the checksum of the file in
//   the tree (plain files, and packed ones before the archive is built) or
//   of the member's decoded bytes (packed files, with the archive);
// - with forImage, a name in a plain FILE path longer than an image's Joliet
//   tree holds whole (JolietNameLimit).
struct ManifestProblem {
    int line = 0;  // 1-based; 0 for the manifest as a whole
    std::string message;
};

// Checks manifestPath; productDir holds the plain files, archivePath the
// packed ones (empty: the archive is not built yet, and the packed files are
// looked for in productDir too). forImage: the CD folder also goes into an
// ISO image. False when the manifest cannot be read at all (error says
// why); otherwise true with the problems found.
bool CheckManifest(const std::string& manifestPath, const std::string& productDir, const std::string& archivePath,
                   std::vector<ManifestProblem>& problems, std::string& error, bool forImage = false);

// The longest name, in UTF-16 characters, of a file or folder that the
// image's Joliet tree (the names Windows reads from a CD) holds whole.
// xorriso's -joliet-long writes up to 103 (the Joliet standard says 64,
// which Windows' CD file system does not hold to: it reads the name its
// directory record carries), and cuts a longer one, which Setup would then
// not find. Packed files travel inside Setup.pak and are not named there.
constexpr int JolietNameLimit = 103;

// The longest file Setup copies and counts: its lengths and positions are
// signed 32-bit.
constexpr int64_t MaxFileBytes = 2147483647;

// Why the manifest path relative (backslash-separated) cannot be copied
// from the tree at dir onto the CD, or empty when it can, with found set to
// its host path. The copy takes each name exactly as written, so a name
// the tree spells in another letter case is refused, naming the tree's
// spelling; so is anything but a regular file (or a link to one), and a
// file longer than MaxFileBytes.
std::string TreeFileProblem(const std::string& dir, const std::string& relative, std::string& found);

// n with a comma between each group of three digits.
std::string GroupedNumber(uintmax_t n);

// The path of relative (a manifest path, backslash-separated) below dir,
// with the letter case of each part ignored as Windows and the CD's file
// system ignore it; empty when no regular file is found there.
std::string FindInTree(const std::string& dir, const std::string& relative);
