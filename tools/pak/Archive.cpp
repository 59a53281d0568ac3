#include "tools/pak/Archive.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "core/DynArray.h"
#include "streams/BufferedStream.h"
#include "streams/DecompressStream.h"
#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "streams/ScrambleStream.h"
#include "tools/codec/Compressor.h"

namespace fs = std::filesystem;

namespace {

constexpr int CopyBlock = 65536;

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A name that fills all PackNameSize bytes has no terminating zero, so the scan is bounded by the
// field size as well.
std::string EntryName(const PackEntry& e)
{
    size_t n = 0;
    while (n < PackNameSize && e.name[n] != 0)
        ++n;
    return std::string(e.name, n);
}

// The chain Setup reads a member through: archive, member, unscrambling,
// 64 KiB buffer, decoding.
class MemberReader {
public:
    MemberReader(const std::string& archivePath, const std::string& name)
        : file(Str(archivePath.c_str())), member(file, Str(name.c_str())), clear(member), buffered(clear, CopyBlock),
          decoded(buffered)
    {
    }
    DecompressStream& Stream() { return decoded; }

private:
    FileStream file;
    PackReader member;
    ScrambleStream clear;
    BufferedStream buffered;
    DecompressStream decoded;
};

bool WriteMember(const std::string& archivePath, const std::string& name, const std::vector<unsigned char>& stored,
                 std::string& error)
{
    FileStream file(Str(archivePath.c_str()));
    PackReader member(file, Str(name.c_str()));
    ScrambleStream scrambled(member);
    if (!scrambled.OpenWrite()) {
        error = "cannot add member " + name + " to " + archivePath;
        return false;
    }
    size_t done = 0;
    while (done < stored.size()) {
        int n = static_cast<int>(std::min<size_t>(stored.size() - done, CopyBlock));
        if (scrambled.Write(stored.data() + done, n) != n) {
            scrambled.Close();
            error = "error writing " + archivePath;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (!scrambled.Close()) {
        error = "error writing the directory of " + archivePath;
        return false;
    }
    return true;
}

// Starts target as a copy of exe, replacing what was there. It has to run before the first
// WriteMember on the same file, which then adds the members behind the program.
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
    // Sized before any thread starts: each worker assigns to different elements and the vector is
    // never resized, so no lock is needed, and the results keep the order of inputs whatever order
    // they finish in.
    std::vector<std::vector<unsigned char>> outputs(inputs.size());
    // hardware_concurrency may return 0 when the number is unknown; that counts as one.
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers = threads > 0 ? static_cast<unsigned>(threads) : hardware;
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
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return inputs[a].size() > inputs[b].size(); });
    // Hands out places in order, each exactly once. With 3 members and 2 workers the values 0, 1
    // and 2 are worked on, and each worker stops when it draws 3 or more.
    std::atomic<size_t> next{0};
    auto work = [&] {
        CompressOptions options;
        // The pool already occupies the allowed number of threads, so each compression stays on
        // its own.
        options.threads = 1;
        for (size_t k; (k = next.fetch_add(1)) < order.size();) {
            size_t i = order[k];
            outputs[i] = Compress(inputs[i].data(), inputs[i].size(), options);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::min<size_t>(workers, inputs.size()); ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    return outputs;
}

// Writes path from a decoding stream; false with error on a read or write
// failure, after removing the partial file.
bool DecodeToFile(::Stream& in, const std::string& name, const std::string& path, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + path;
        return false;
    }
    std::vector<char> block(CopyBlock);
    int64_t total = 0;
    for (;;) {
        int got = in.Read(block.data(), CopyBlock);
        if (got < 0) {
            error = "member " + name + " is damaged";
            break;
        }
        if (got == 0) {
            if (total != in.Length())
                error = "member " + name + " is damaged: " + std::to_string(total) + " of " +
                        std::to_string(in.Length()) + " bytes";
            break;
        }
        out.write(block.data(), got);
        total += got;
    }
    out.close();
    if (error.empty() && !out)
        error = "error writing " + path;
    if (!error.empty()) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return false;
    }
    return true;
}

// Accepts relative names whose parts are all real names, with either slash as separator on every
// platform. The colon test keeps out drive prefixes such as C:. a/../b, a//b and a trailing slash
// fail, while ..a passes.
bool StaysInside(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("\\/", start);
        // For the last part end is npos and the count becomes huge; substr cuts it to what is
        // left.
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

std::string MemberPath(const std::string& dir, const std::string& name)
{
    std::string relative = name;
#if !defined(_WIN32)
    // Outside Windows a backslash is an ordinary character in a file name, so it has to become a
    // slash for the directories to be found.
    std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
    return (fs::path(dir) / relative).string();
}

std::string CheckMemberName(const std::string& name)
{
    if (name.empty())
        return "an empty member name cannot be stored";
    if (name.size() > static_cast<size_t>(PackNameSize))
        return "member name " + name + " is " + std::to_string(name.size()) + " bytes long; at most " +
               std::to_string(PackNameSize) + " fit";
    if (!StaysInside(name))
        return "member name " + name + " must be a relative path without . or .. parts";
    return "";
}

bool BuildArchive(const std::string& archivePath, const std::vector<std::string>& names, const BuildOptions& options,
                  std::string& error)
{
    if (names.size() > static_cast<size_t>(PackMaxEntries)) {
        error = "too many members: at most " + std::to_string(PackMaxEntries);
        return false;
    }
    std::set<std::string> seen;
    for (const std::string& name : names) {
        error = CheckMemberName(name);
        if (!error.empty())
            return false;
        if (!seen.insert(name).second) {
            error = "member " + name + " is named twice";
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
    uint64_t total = PackHeaderSize + static_cast<uint64_t>(PackEntrySize) * names.size();
    for (const auto& s : stored)
        total += s.size();
    if (total > 0x7FFFFFFFu) {
        error = "the archive would exceed 2 GiB";
        return false;
    }

    std::string partial = archivePath + ".partial";
    std::error_code ignored;
    fs::remove(partial, ignored);
    bool ok = options.prefixExe.empty() || CopyPrefix(options.prefixExe, partial, error);
    if (ok && names.empty() && options.prefixExe.empty()) {
        // No member to write: the archive is its bare header. (An executable
        // without a trailer already reads as an empty archive.)
        unsigned char raw[PackHeaderSize];
        EncodePackHeader(PackHeader(), raw);
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(raw), PackHeaderSize);
        out.close();
        ok = static_cast<bool>(out);
        if (!ok)
            error = "cannot write " + partial;
    }
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = WriteMember(partial, names[i], stored[i], error);
    if (ok) {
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

bool ListArchive(const std::string& archivePath, std::vector<MemberInfo>& members, std::string& error)
{
    members.clear();
    FileStream file(Str(archivePath.c_str()));
    DynArray<PackEntry> entries;
    if (!PackReader::ListMembers(file, entries)) {
        error = archivePath + " is not a readable archive";
        return false;
    }
    for (int i = 0; i < entries.Count(); ++i) {
        MemberInfo info;
        info.name = EntryName(entries[i]);
        info.storedSize = entries[i].size;
        MemberReader reader(archivePath, info.name);
        if (reader.Stream().OpenRead())
            info.originalSize = static_cast<uint32_t>(reader.Stream().Length());
        members.push_back(info);
    }
    return true;
}

bool ExtractArchive(const std::string& archivePath, const std::vector<std::string>& names,
                    const std::string& outputDir, std::string& error)
{
    std::vector<std::string> wanted = names;
    if (wanted.empty()) {
        std::vector<MemberInfo> members;
        if (!ListArchive(archivePath, members, error))
            return false;
        for (const MemberInfo& m : members)
            wanted.push_back(m.name);
    }
    for (const std::string& name : wanted) {
        if (!StaysInside(name)) {
            error = "member name " + name + " would leave the output directory";
            return false;
        }
        MemberReader reader(archivePath, name);
        if (!reader.Stream().OpenRead()) {
            error = "no member " + name + " in " + archivePath;
            return false;
        }
        std::string path = MemberPath(outputDir, name);
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        if (!DecodeToFile(reader.Stream(), name, path, error))
            return false;
    }
    return true;
}

bool VerifyArchive(const std::string& archivePath, std::vector<std::string>& problems, std::string& error)
{
    problems.clear();
    std::vector<MemberInfo> members;
    if (!ListArchive(archivePath, members, error))
        return false;
    std::vector<char> block(CopyBlock);
    for (const MemberInfo& m : members) {
        MemberReader reader(archivePath, m.name);
        DecompressStream& in = reader.Stream();
        if (!in.OpenRead()) {
            problems.push_back(m.name + ": cannot be opened");
            continue;
        }
        int64_t total = 0;
        int got;
        while ((got = in.Read(block.data(), CopyBlock)) > 0)
            total += got;
        if (got < 0 || total != in.Length())
            problems.push_back(m.name + ": decodes to " + std::to_string(total) + " of " +
                               std::to_string(in.Length()) + " bytes" + (got < 0 ? " (damaged data)" : ""));
    }
    return true;
}
