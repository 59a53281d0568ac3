#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/Str.h"

// The invariants that the fuzz targets hold the readers of outside input to,
// shared by the libFuzzer targets and by the regression test program that
// replays the committed inputs in every host build.
//
// Each check feeds one input to one reader, compares what comes back with a
// plain model of the format written here from the format's rules alone, and
// returns an empty string when everything held, otherwise a one-line account
// of the first invariant that broke. Memory faults are left to the
// sanitizers.

// A compressed member (4-byte length, then groups) read through
// DecompressStream over a MemoryStream in reads and seeks of sizes drawn from
// the input; when the input decodes whole, the decoded bytes also go through
// the compressor and back.
std::string CheckDecoder(const unsigned char* data, size_t size);

// The input as a package archive, as it is and behind "MZ", opened through
// PackReader for the names that ListMembers reports and for names drawn from
// the input; every member's bytes must be the archive's bytes at the
// recorded place, and the member is also read through the copy's chain.
std::string CheckPack(const unsigned char* data, size_t size);

// The input as a manifest or installation log through InstallPlan::Parse.
std::string CheckManifest(const unsigned char* data, size_t size);

// The input through Stream::ReadLine over a MemoryStream and over a small
// BufferedStream; the lines with their line ends put back are the input.
std::string CheckReadLine(const unsigned char* data, size_t size);

// The models the checks compare with, public so that they are tested too.

struct ModelDecoding {
    std::vector<unsigned char> bytes;  // the good bytes, before any damage
    bool whole = false;  // all of the length decoded and no input left over
};
// data holds at least the 4-byte length field.
ModelDecoding ModelDecode(const unsigned char* data, size_t size);

struct ModelLine {
    std::string text;  // as Str keeps it: up to the first NUL
    int stored = 0;  // what ReadLine returns
    int consumed = 0;  // bytes of the input the call moved over
};
std::vector<ModelLine> ModelLines(const unsigned char* data, size_t size);

struct ModelEntry {
    std::string rawName;  // the 16 name bytes
    uint32_t offset = 0;
    uint32_t size = 0;
    bool inside = false;  // the data lie inside the archive
};
struct ModelArchive {
    bool valid = false;  // a header was found
    uint32_t count = 0;
    uint32_t dirOffset = 0;
    std::vector<ModelEntry> entries;  // those that could be read
    bool directoryWhole = false;  // all count entries could be read
};
ModelArchive ModelPack(const unsigned char* data, size_t size);
// The entry that opening name finds: the first readable entry lying inside
// the archive whose name matches over 16 bytes; -1 when there is none.
int ModelFind(const ModelArchive& archive, const std::string& name);
