#pragma once

#include <string>
#include <vector>

#include "release/pak/ManifestCheck.h"

// Writes outPath: the manifest at manifestPath with the third field of
// every FILE line (keyword exactly "FILE") set to the checksum of its file
// in productDir, the file as installed (for a packed line, the file the
// member is built from), added after the packed flag ("0" when the line has
// none) or replacing what stood there. Every other byte stays as it was: the
// other lines, fields after the third, CR LF line ends.
//
// A FILE line whose file cannot be found (letter case ignored, as in
// CheckManifest) or read, or whose path is empty or reaches outside the
// install directory, is a problem; with any problem nothing is written. The
// output is written beside outPath and renamed into place, so outPath may
// be manifestPath and a failure leaves it as it was. False when the manifest
// cannot be read or the output cannot be written (error says why);
// otherwise true with the problems found.
bool StampManifest(const std::string& manifestPath, const std::string& productDir, const std::string& outPath,
                   std::vector<ManifestProblem>& problems, std::string& error);
