/*
 * Builds, lists, extracts and verifies archives whose members are compressed and then scrambled. A
 * build checks names and sizes, compresses everything in memory, adds the members one by one to a
 * partial file and renames that over the target. Extraction and verification start from
 * ListArchive, which notes damage per entry, then open members by name through MemberReader and
 * pull their bytes through DecodeAll. Since opening goes by name, entries that share a name cannot
 * be told apart at that point, so both deal with duplicates beforehand.
 */
#include "release/pak/Archive.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "core/Checksum.h"
#include "core/DynArray.h"
#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "streams/PackedMember.h"
#include "streams/Scramble.h"
#include "streams/ScrambleStream.h"
#include "release/codec/Compressor.h"

namespace fs = std::filesystem;

namespace {

constexpr int CopyBlock = 65536;

// Loads the whole file into memory. An empty file succeeds with no bytes; only a failed open or a
// read error gives false.
bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A name of exactly PackNameSize bytes fills the field and leaves no room for a terminating zero,
// so the scan is bounded by the field as well.
std::string EntryName(const PackEntry& e)
{
    size_t n = 0;
    while (n < PackNameSize && e.name[n] != 0)
        ++n;
    return std::string(e.name, n);
}

// The chain Setup reads a member through.
class MemberReader {
public:
    // Only builds the chain; the caller has to call OpenRead on Stream() and check its result
    // before reading.
    MemberReader(const std::string& archivePath, const std::string& name)
        : decoded(PackedMemberStream(Str(archivePath.c_str()), Str(name.c_str())))
    {
    }
    ::Stream& Stream() { return *decoded; }

private:
    // Owns the chain, so a reference obtained from Stream() must not outlive the reader.
    std::unique_ptr<::Stream> decoded;
};

// Adds one member, whose bytes are already compressed, to the archive; the scrambling happens on
// the way through the stream.
bool WriteMember(const std::string& archivePath, const std::string& name, const std::vector<unsigned char>& stored,
                 std::string& error)
{
    ScrambleStream scrambled(std::make_unique<PackReader>(std::make_unique<FileStream>(Str(archivePath.c_str())),
                                                          Str(name.c_str())));
    if (!scrambled.OpenWrite()) {
        error = "cannot add member " + PrintableName(name) + " to " + archivePath;
        return false;
    }
    size_t done = 0;
    while (done < stored.size()) {
        // The minimum is taken in size_t before narrowing to the int that Write expects. For
        // example, 150000 bytes go out as 65536, 65536 and 18928.
        int n = static_cast<int>(std::min<size_t>(stored.size() - done, CopyBlock));
        if (scrambled.Write(stored.data() + done, n) != n) {
            scrambled.Close();
            error = "error writing " + archivePath;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Closing is part of the write: a failure here means the directory was not written, so the
    // member does not count as stored.
    if (!scrambled.Close()) {
        error = "error writing the directory of " + archivePath;
        return false;
    }
    return true;
}

// Starts target as a byte-for-byte copy of exe, to which BuildArchive then adds the members. The
// size is tested before the two signature bytes are looked at, so an empty file is refused without
// reading past its end.
bool CopyPrefix(const std::string& exe, const std::string& target, std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!ReadFile(exe, bytes) || bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
        error = "cannot use " + exe + " as the executable prefix: not a readable MZ file";
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write " + target;
        return false;
    }
    return true;
}

// Compresses every member, spreading whole members over the threads when
// there are many and letting one large member use them all otherwise.
std::vector<std::vector<unsigned char>> CompressAll(const std::vector<std::vector<unsigned char>>& inputs, int threads)
{
    std::vector<std::vector<unsigned char>> outputs(inputs.size());
    // hardware_concurrency may return 0 when the count is unknown; the maximum keeps at least one
    // worker.
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers = threads > 0 ? static_cast<unsigned>(threads) : hardware;
    // With a single member or a single worker there is nothing to spread, so the whole thread
    // count is handed to Compress instead.
    if (inputs.size() < 2 || workers < 2) {
        CompressOptions options;
        options.threads = static_cast<int>(workers);
        for (size_t i = 0; i < inputs.size(); ++i)
            outputs[i] = Compress(inputs[i].data(), inputs[i].size(), options);
        return outputs;
    }
    // Largest first, so that one big member does not finish last alone.
    std::vector<size_t> order(inputs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices rather than the inputs, so that results still land at their member's own
    // position. Sizes 10, 500 and 80 give the order 1, 2, 0.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return inputs[a].size() > inputs[b].size(); });
    std::atomic<size_t> next{0};
    auto work = [&] {
        CompressOptions options;
        options.threads = 1;
        // fetch_add gives each index to exactly one worker. As outputs already has its final size,
        // the workers write to separate elements and need no lock.
        for (size_t k; (k = next.fetch_add(1)) < order.size();) {
            size_t i = order[k];
            outputs[i] = Compress(inputs[i].data(), inputs[i].size(), options);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::min<size_t>(workers, inputs.size()); ++t)
        pool.emplace_back(work);
    // Every worker must be joined before returning, because they hold references to the local
    // variables here.
    for (std::thread& t : pool)
        t.join();
    return outputs;
}

// Reads every decoded byte of an open member, handing each block to take;
// false with error when the data are damaged or end before the recorded
// length.
template <typename Take>
bool DecodeAll(::Stream& in, const std::string& name, Take take, std::string& error)
{
    std::vector<char> block(CopyBlock);
    int64_t total = 0;
    for (;;) {
        int got = in.Read(block.data(), CopyBlock);
        // A read of 0 ends the member, but counts as success only if the total equals the recorded
        // length. A member recorded as 1000 bytes that stops after 600 is reported as decoding to
        // 600 of 1000.
        if (got < 0 || (got == 0 && total != in.Length())) {
            error = "member " + PrintableName(name) + " is damaged: decodes to " + std::to_string(total) + " of " +
                    std::to_string(in.Length()) + " bytes" + (got < 0 ? " (damaged data)" : "");
            return false;
        }
        if (got == 0)
            return true;
        // When take refuses a block, error is left as it is, so take has to set its own message.
        if (!take(block.data(), got))
            return false;
        total += got;
    }
}

// A file created new for writing: never an existing file, and never a link
// left at its name (O_EXCL refuses both).
class NewFile {
public:
    explicit NewFile(const std::string& path)
    {
        int flags = O_WRONLY | O_CREAT | O_EXCL;
#ifdef O_BINARY
        // Without this flag Windows opens the file in text mode and writes each newline byte as
        // two bytes, corrupting binary members.
        flags |= O_BINARY;
#endif
#ifdef O_CLOEXEC
        flags |= O_CLOEXEC;
#endif
        // On failure fd is negative, which IsOpen reports; the constructor itself signals nothing.
        fd = open(path.c_str(), flags, 0666);
    }
    ~NewFile() { Close(); }
    // A copy would hold the same descriptor and close it a second time.
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    // write may accept fewer bytes than asked, so the loop goes on with the rest. A result of 0
    // counts as failure, which keeps it from spinning without progress.
    bool Write(const char* bytes, int n)
    {
        while (n > 0) {
            auto done = write(fd, bytes, static_cast<unsigned>(n));
            if (done <= 0)
                return false;
            bytes += done;
            n -= static_cast<int>(done);
        }
        return true;
    }
    // May be called repeatedly: fd is reset, so the destructor does nothing after an explicit
    // close. Callers should check the result, since some systems report a failed write only on
    // closing.
    bool Close()
    {
        if (fd < 0)
            return true;
        bool ok = close(fd) == 0;
        fd = -1;
        return ok;
    }

private:
    int fd = -1;
};

// Writes path from a decoding stream, through a new file beside it that
// replaces path only when complete; false with error on a read or write
// failure, with nothing left behind and path as it was.
bool DecodeToFile(::Stream& in, const std::string& name, const std::string& path, std::string& error)
{
    // Kept in the same directory as path, so that the final rename does not have to cross file
    // systems.
    std::string partial = path + ".pak-partial";
    std::error_code ignored;
    // A file left by an earlier run, or a link someone put there: the name
    // is removed, never followed.
    fs::remove(partial, ignored);
    bool ok = false;
    {
        // The enclosing block ends the life of the file before the rename, as Windows may refuse
        // to rename a file that is still open.
        NewFile out(partial);
        if (!out.IsOpen()) {
            error = "cannot create " + partial;
            return false;
        }
        ok = DecodeAll(
            in, name,
            [&](const char* bytes, int n) {
                // A failed write sets its message here, while damaged data get theirs from
                // DecodeAll; either way ok becomes false.
                if (out.Write(bytes, n))
                    return true;
                error = "error writing " + partial;
                return false;
            },
            error);
        // Close runs in any case, but its failure is reported only if nothing failed before, so
        // the first error is the one the caller sees.
        if (!out.Close() && ok) {
            error = "error writing " + partial;
            ok = false;
        }
    }
    if (ok) {
        std::error_code renamed;
        fs::rename(partial, path, renamed);
        if (renamed) {
            error = "cannot rename " + partial + " to " + path + ": " + renamed.message();
            ok = false;
        }
    }
    if (!ok)
        fs::remove(partial, ignored);
    return ok;
}

// Whether path is a link (a symbolic link, or on Windows any reparse point:
// junctions too).
bool IsLink(const fs::path& path)
{
#ifdef _WIN32
    DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the reparse test, so it is ruled out
    // first; a path that does not exist is therefore no link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
#endif
}

// The path a member is extracted to, with the directories on the way below
// outputDir made; false with error when one of them is a link or not a
// directory, so that nothing lands outside outputDir through it.
bool PrepareOutput(const std::string& outputDir, const std::string& name, std::string& path, std::string& error)
{
    // Expects a name that StaysInside has accepted, since the parts are joined without looking for
    // "..". For "a\b\c.txt" it checks or makes a, then b within it, and finally appends c.txt
    // without creating it.
    fs::path at(outputDir);
    std::error_code ec;
    // The result is not examined here: if outputDir cannot be made, creating a directory or file
    // below it fails and reports the error.
    fs::create_directories(at, ec);
    size_t start = 0;
    for (size_t end; (end = name.find_first_of("\\/", start)) != std::string::npos; start = end + 1) {
        at /= name.substr(start, end - start);
        // Tested for each part before anything is created beneath it, so a link is noticed before
        // the path goes through it.
        if (IsLink(at)) {
            error = at.string() + " is a link: refusing to extract " + PrintableName(name) + " through it";
            return false;
        }
        // status describes the part before creation. A directory made on the next line therefore
        // still has the status "not found" and skips the directory test after it.
        fs::file_status status = fs::symlink_status(at, ec);
        if (!fs::exists(status) && !fs::create_directory(at, ec)) {
            error = "cannot create the directory " + at.string();
            return false;
        }
        if (fs::exists(status) && !fs::is_directory(status)) {
            error = at.string() + " is not a directory: cannot extract " + PrintableName(name);
            return false;
        }
    }
    path = (at / name.substr(start)).string();
    return true;
}

// The first four bytes of an entry's data, unscrambled: the length of the
// file it holds.
bool ReadOriginalSize(const std::string& archivePath, const PackEntry& e, uint32_t& size)
{
    // A shorter entry cannot hold the length, and reading on would take bytes that belong to
    // something else.
    if (e.size < 4)
        return false;
    std::ifstream in(archivePath, std::ios::binary);
    unsigned char raw[4];
    if (!in.seekg(e.offset) || !in.read(reinterpret_cast<char*>(raw), 4))
        return false;
    // Each byte is unscrambled by itself, independent of its position, so the length can be read
    // without opening the member's stream.
    for (unsigned char& b : raw)
        b = UnscrambleByte(b);
    size = LoadU32(raw);
    return true;
}

// Whether build may replace path with a plain archive: nothing is there, or
// a plain archive is.
bool MayReplace(const std::string& path, std::string& error)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing and is not taken for a free name.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return true;
    unsigned char magic[sizeof PackMagic] = {};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than the magic fails the read and is refused, which includes an empty one.
    if (in.read(reinterpret_cast<char*>(magic), sizeof magic) && HasPackMagic(magic))
        return true;
    error = path + " exists and is not an archive: refusing to replace it (--prefix puts an archive behind a program)";
    return false;
}

// Accepts only relative names whose parts are all ordinary. Both separators are recognised on
// every platform, and any colon is refused, which covers drive prefixes such as "C:x". "a\b"
// passes; "a//b" and "a/" fail on an empty part, "a\..\b" on its second.
bool StaysInside(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("\\/", start);
        // For the last part end is npos, and substr cuts the oversized count down to what is left.
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

// Outside Windows a backslash is an ordinary file name character, so without the replacement "a\b"
// would name one file instead of b in directory a.
std::string MemberPath(const std::string& dir, const std::string& name)
{
    std::string relative = name;
#if !defined(_WIN32)
    std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
    return (fs::path(dir) / relative).string();
}

// Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable, while a line feed becomes \x0A.
// The conversion to unsigned matters where char is signed: such bytes would otherwise compare as
// less than 0x20.
std::string PrintableName(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out += c;
            continue;
        }
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

namespace {

// The bytes of the UTF-8 sequence that lead starts; 1 for a byte that starts
// none (a continuation byte, or one never used in UTF-8).
size_t SequenceLength(unsigned char lead)
{
    // Covers ASCII, the continuation bytes 0x80 to 0xBF, and 0xC0 and 0xC1, which could only start
    // overlong forms.
    if (lead < 0xC2)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    // Leads from 0xF5 up would encode values above U+10FFFF, the end of Unicode.
    return lead < 0xF5 ? 4 : 1;
}

// Counts a sequence as one character only if all its continuation bytes are present. Otherwise
// just the lead is consumed and counting resumes at the next byte: E2 82 41 gives 3, as the
// sequence started by E2 lacks its third byte.
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
        size_t whole = 1;
        while (whole < length && i + whole < text.size() && (static_cast<unsigned char>(text[i + whole]) & 0xC0) == 0x80)
            ++whole;
        i += whole == length ? length : 1;
    }
    return count;
}

}  // namespace

// Pads by characters, not bytes: a two-byte "é" padded to width 3 gets two blanks. The comparison
// comes first because width - characters is unsigned and would wrap for a longer text.
std::string PadToWidth(const std::string& text, size_t width)
{
    size_t characters = CharacterCount(text);
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::string CheckMemberName(const std::string& name)
{
    if (name.empty())
        return "an empty member name cannot be stored";
    // The limit applies to bytes, so a name with multi-byte characters reaches it with fewer
    // characters.
    if (name.size() > static_cast<size_t>(PackNameSize))
        return "member name " + PrintableName(name) + " is " + std::to_string(name.size()) + " bytes long; at most " +
               std::to_string(PackNameSize) + " fit";
    if (!StaysInside(name))
        return "member name " + PrintableName(name) + " must be a relative path without . or .. parts";
    return "";
}

// Names, inputs and total size are checked before the partial file is touched, so those failures
// leave the disk unchanged. All inputs and their compressed forms are held in memory at once.
bool BuildArchive(const std::string& archivePath, const std::vector<std::string>& names, const BuildOptions& options,
                  std::string& error)
{
    // With a prefix the target is not examined, so whatever file stands there is replaced on
    // success.
    if (options.prefixExe.empty() && !MayReplace(archivePath, error))
        return false;
    if (names.size() > static_cast<size_t>(PackMaxEntries)) {
        error = "too many members: at most " + std::to_string(PackMaxEntries);
        return false;
    }
    std::set<std::string> seen;
    for (const std::string& name : names) {
        error = CheckMemberName(name);
        if (!error.empty())
            return false;
        // Names are compared byte by byte, so two that differ only in case count as different
        // members.
        if (!seen.insert(name).second) {
            error = "member " + PrintableName(name) + " is named twice";
            return false;
        }
    }
    std::vector<std::vector<unsigned char>> inputs(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::string path = MemberPath(options.sourceDir, names[i]);
        if (!ReadFile(path, inputs[i])) {
            error = "cannot read " + path;
            return false;
        }
        if (inputs[i].size() > 0x7FFFFFF0u) {
            error = path + " is too large for an archive member";
            return false;
        }
    }
    std::vector<std::vector<unsigned char>> stored = CompressAll(inputs, options.threads);
    // Summed in 64 bits, so that many large members cannot wrap the total below the limit. It has
    // to wait until after compression, as it depends on the stored sizes.
    uint64_t total = PackHeaderSize + static_cast<uint64_t>(PackEntrySize) * names.size();
    for (const auto& s : stored)
        total += s.size();
    if (total > 0x7FFFFFFFu) {
        error = "the archive would exceed 2 GiB";
        return false;
    }

    std::string partial = archivePath + ".partial";
    std::error_code ignored;
    // WriteMember adds to the file it finds, and without a prefix nothing else would empty a
    // leftover, so it must go first.
    fs::remove(partial, ignored);
    bool ok = options.prefixExe.empty() || CopyPrefix(options.prefixExe, partial, error);
    if (ok && names.empty() && options.prefixExe.empty()) {
        // No member to write: the archive is its bare header. (An executable
        // without a trailer already reads as an empty archive.)
        unsigned char raw[PackHeaderSize];
        EncodePackHeader(PackHeader(), raw);
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(raw), PackHeaderSize);
        // Closing flushes the buffered bytes, so the stream is tested only afterwards; a failed
        // flush would otherwise go unnoticed.
        out.close();
        ok = static_cast<bool>(out);
        if (!ok)
            error = "cannot write " + partial;
    }
    // Members are added one after another, as each call opens, extends and closes the same file;
    // the first failure ends the loop.
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = WriteMember(partial, names[i], stored[i], error);
    if (ok) {
        // rename clears the error code when it succeeds, so nothing left from the earlier remove
        // can be mistaken for a failure.
        fs::rename(partial, archivePath, ignored);
        if (ignored) {
            error = "cannot rename " + partial + " to " + archivePath + ": " + ignored.message();
            ok = false;
        }
    }
    if (!ok)
        fs::remove(partial, ignored);
    return ok;
}

// Returns false only when the directory itself cannot be read. Damaged entries are listed with
// their reason, so callers have to look at damage before using one.
bool ListArchive(const std::string& archivePath, std::vector<MemberInfo>& members, std::string& error)
{
    members.clear();
    FileStream file(Str(archivePath.c_str()));
    DynArray<PackEntry> inside, entries;
    if (!PackReader::ListMembers(file, inside, &entries)) {
        error = archivePath + " is not a readable archive";
        return false;
    }
    std::error_code ec;
    uint64_t length = fs::file_size(archivePath, ec);
    for (int i = 0; i < entries.Count(); ++i) {
        const PackEntry& e = entries[i];
        MemberInfo info;
        info.name = EntryName(e);
        info.offset = e.offset;
        info.storedSize = e.size;
        // Widened before adding: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
        // and seem to lie inside. The original size is read only for entries that pass, and stays
        // 0 for those that do not.
        if (static_cast<uint64_t>(e.offset) + e.size > length) {
            info.damage = "its data (" + std::to_string(e.size) + " bytes at offset " + std::to_string(e.offset) +
                          ") lie outside the archive of " + std::to_string(length) + " bytes";
        } else if (!ReadOriginalSize(archivePath, e, info.originalSize)) {
            info.damage = "its " + std::to_string(e.size) + " bytes cannot hold the original length";
        }
        members.push_back(info);
    }
    return true;
}

bool ExtractArchive(const std::string& archivePath, const std::vector<std::string>& names,
                    const std::string& outputDir, std::string& error)
{
    std::vector<MemberInfo> members;
    if (!ListArchive(archivePath, members, error))
        return false;
    std::vector<std::string> wanted = names;
    if (wanted.empty()) {
        for (const MemberInfo& m : members) {
            // Each name is taken once, in archive order, since opening by name would only decode
            // the same entry again.
            if (std::find(wanted.begin(), wanted.end(), m.name) == wanted.end())
                wanted.push_back(m.name);
        }
    }
    // Everything asked for is checked before anything is written.
    for (const std::string& name : wanted) {
        if (!StaysInside(name)) {
            error = "member name " + PrintableName(name) + " would leave the output directory";
            return false;
        }
        // Takes the first entry of the name, the one that opening by name reaches, so damage in a
        // later duplicate does not block extraction.
        auto first = std::find_if(members.begin(), members.end(), [&](const MemberInfo& m) { return m.name == name; });
        if (first == members.end()) {
            error = "no member " + PrintableName(name) + " in " + archivePath;
            return false;
        }
        if (!first->damage.empty()) {
            error = "member " + PrintableName(name) + " is damaged: " + first->damage;
            return false;
        }
    }
    // Stops at the first failure; members extracted before it stay in outputDir.
    for (const std::string& name : wanted) {
        MemberReader reader(archivePath, name);
        // Opened before PrepareOutput, so a member that cannot be opened leaves no new directories
        // behind.
        if (!reader.Stream().OpenRead()) {
            error = "member " + PrintableName(name) + " of " + archivePath + " cannot be opened";
            return false;
        }
        std::string path;
        if (!PrepareOutput(outputDir, name, path, error))
            return false;
        if (!DecodeToFile(reader.Stream(), name, path, error))
            return false;
    }
    return true;
}

// A true result means only that the check ran to its end; the archive is sound only if problems is
// empty as well. One bad member does not stop the others from being checked.
bool VerifyArchive(const std::string& archivePath, std::vector<std::string>& problems, std::string& error)
{
    problems.clear();
    std::vector<MemberInfo> members;
    if (!ListArchive(archivePath, members, error))
        return false;
    std::set<std::string> seen;
    for (const MemberInfo& m : members) {
        if (!m.damage.empty()) {
            problems.push_back("member " + PrintableName(m.name) + " is damaged: " + m.damage);
            continue;
        }
        // Setup reads the first entry of a name; a later one is never
        // installed, so it cannot be checked as Setup would read it.
        if (!seen.insert(m.name).second) {
            problems.push_back("member " + PrintableName(m.name) +
                               " is named twice in the directory: Setup reads only the first");
            continue;
        }
        MemberReader reader(archivePath, m.name);
        ::Stream& in = reader.Stream();
        if (!in.OpenRead()) {
            problems.push_back("member " + PrintableName(m.name) + " cannot be opened");
            continue;
        }
        std::string damage;
        // The bytes are discarded and the callback never refuses, so a false result always comes
        // with a message from DecodeAll.
        if (!DecodeAll(in, m.name, [](const char*, int) { return true; }, damage))
            problems.push_back(damage);
    }
    return true;
}

// checksum is assigned only after the whole member has decoded, so on failure the caller's value
// is unchanged.
bool MemberChecksum(const std::string& archivePath, const std::string& name, uint32_t& checksum, std::string& error)
{
    MemberReader reader(archivePath, name);
    ::Stream& in = reader.Stream();
    if (!in.OpenRead()) {
        error = "no member " + PrintableName(name) + " in " + archivePath;
        return false;
    }
    uint32_t sum = ChecksumStart;
    bool ok = DecodeAll(
        in, name,
        [&](const char* bytes, int n) {
            sum = UpdateChecksum(sum, bytes, static_cast<size_t>(n));
            return true;
        },
        error);
    if (ok)
        checksum = sum;
    return ok;
}

// Uses the same start value and update function as MemberChecksum, so an extracted file can be
// compared with its member. An empty file gives ChecksumStart.
bool FileChecksum(const std::string& path, uint32_t& checksum)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> block(CopyBlock);
    uint32_t sum = ChecksumStart;
    // The last, short block makes read fail although bytes arrived, so gcount decides. A file of
    // 70000 bytes is summed as 65536 and then 4464; the next read delivers nothing and ends the
    // loop.
    while (in.read(block.data(), CopyBlock) || in.gcount() > 0)
        sum = UpdateChecksum(sum, block.data(), static_cast<size_t>(in.gcount()));
    if (in.bad())
        return false;
    checksum = sum;
    return true;
}
