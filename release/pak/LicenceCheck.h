#pragma once

#include <string>
#include <vector>

#include "release/pak/ManifestCheck.h"

// A release engineer's check of the licence text that the wizard shows
// (resource "TXT" 121): the wizard reads it as UTF-8, a line at a time in
// pieces of at most 2,047 bytes (MaxLineLength), and the user must accept
// it. Reported, line by line (1-based, line 0 for the text as a whole):
// - a byte that is not part of a well-formed UTF-8 sequence (Latin-1 text,
//   say), with its byte number in the line (1-based): the wizard would show
//   a replacement character;
// - a NUL byte, where the wizard would end the line;
// - a line longer than 2,047 bytes without its line end, which the wizard
//   would break in two, perhaps inside a character;
// - a text without any visible character.
// False when the file cannot be read (error says why).
bool CheckLicence(const std::string& licencePath, std::vector<ManifestProblem>& problems, std::string& error);
