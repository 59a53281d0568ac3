#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The sample product that the kit installs by default: a file tree with the
// shape of the real product, its install manifest and its licence. Everything
// is made from code and fixed seeds, so the same settings always give the
// same bytes on the same platform.

// What a file holds; decides the generator of its bytes.
enum class SampleKind {
    Program,     // placeholder for a stand-in program that was not supplied
    Picture,     // 24-bit BMP
    Texture,     // 8-bit BMP with palette
    WjzPicture,  // .BLZ: palette and run-length rows
    Palette,     // .PAL: RIFF palette of 256 colours
    Animation,   // .ALZ: key frame and delta frames
    Sound,       // .WAV: 16-bit PCM
    Music,       // .MID: standard MIDI file
    Object,      // .M3D: text mesh
    Preset,      // .SET: text settings
    Keyboard,    // .KYB: text key map
    Database,    // .EDI: binary records
    ReadMe,      // .TXT
    RealTimeClip,  // .DMO
    MpegClip,    // .MPG
    WebPage,     // .HTM
};

struct SampleFile {
    std::string path;  // manifest path, backslashes
    bool packed;       // member of the package archive
    SampleKind kind;
    uint32_t baseSize;  // bytes at the default size, before scaling
};

struct SampleOptions {
    // Wanted total of the file contents in MB; 0 keeps the default size.
    int sizeMb = 0;
    // Stand-in programs copied in as QUORVEX.EXE and Editor.exe; an empty
    // path writes a deterministic placeholder instead.
    std::string engine;
    std::string editor;
};

// The product's files, in manifest order.
const std::vector<SampleFile>& SampleFiles();

// The manifest and licence texts, CR LF line ends.
std::string SampleManifest();
std::string SampleLicence();

// Bytes of one file; scaleNum / scaleDen stretches its base size (fixed-size
// formats such as palettes keep their size).
std::string SampleContent(const SampleFile& file, uint64_t scaleNum, uint64_t scaleDen);

// Writes outDir/files/<path> for every file and outDir/manifest.txt and
// outDir/licence.txt. Returns false and sets error when something cannot be
// written or a stand-in cannot be read.
bool WriteSampleProduct(const std::filesystem::path& outDir, const SampleOptions& options, std::string& error);

// The on-disk location of a manifest path below root.
std::filesystem::path SamplePath(const std::filesystem::path& root, const std::string& manifestPath);
