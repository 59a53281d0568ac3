#include "release/pak/CdFolder.h"

#include <errno.h>
#if defined(__linux__)
#include <fcntl.h>
#endif
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/Checksum.h"
#include "core/Product.h"
#include "install/Components.h"
#include "install/CopyStage.h"
#include "setup/resources/Resource.h"
#include "streams/FileStream.h"
#include "streams/MemoryStream.h"
#include "release/pak/Archive.h"
#include "release/pak/ManifestCheck.h"
#include "release/pak/ProgramResource.h"

namespace fs = std::filesystem;

namespace {

const char autorunInf[] = "autorun.inf";
const char autorunExe[] = "autorun.exe";

std::string Path(const Str& s)
{
    return std::string(s.CStr());
}

// The disk as Setup sees the CD, for the size rules of the components
// page: the wizard's paths join the folder and a manifest path with a
// backslash, which a host other than Windows takes as a separator here.
class CdDisk : public DiskAccess {
public:
    std::unique_ptr<Stream> PlainFile(const Str& path) override { return real.PlainFile(Host(path)); }
    int PlainLength(const Str& path) override { return real.PlainLength(Host(path)); }
    std::unique_ptr<Stream> Destination(const Str& path, const Str& source, const Str& archive) override
    {
        return real.Destination(Host(path), Host(source), Host(archive));
    }
    std::unique_ptr<Stream> PackedMember(const Str& archivePath, const Str& name) override
    {
        return real.PackedMember(Host(archivePath), name);
    }
    int PackedLength(const Str& archivePath, const Str& name) override
    {
        return real.PackedLength(Host(archivePath), name);
    }
    bool Remove(const Str&) override { return false; }
    // The CD is only measured: nothing is moved on it.
    bool Replace(const Str&, const Str&) override { return false; }
    bool Rename(const Str&, const Str&) override { return false; }
    bool Discard(const Str&) override { return false; }
    bool Copy(const Str&, const Str&) override { return false; }
    bool Exists(const Str& path) override { return real.Exists(Host(path)); }
    bool SameFile(const Str& a, const Str& b) override { return real.SameFile(Host(a), Host(b)); }

private:
    static Str Host(const Str& path)
    {
        std::string p = Path(path);
#if !defined(_WIN32)
        std::replace(p.begin(), p.end(), '\\', '/');
#endif
        return Str(p.c_str());
    }
    RealDisk real;
};

// The plan Setup.exe in cdDir would install: its own manifest, through
// its own parser.
bool ReadCdPlan(const std::string& cdDir, InstallPlan& plan, std::string& error)
{
    std::string text;
    if (!ReadProgramResource(MemberPath(cdDir, PRODUCT_SETUP_EXE), "TXT", IDR_MANIFEST, text, error))
        return false;
    MemoryStream source(text.data(), static_cast<int>(text.size()));
    if (!plan.Parse(source)) {
        error = "cannot read the manifest of " + MemberPath(cdDir, PRODUCT_SETUP_EXE);
        return false;
    }
    return true;
}

bool ReadManifestPlan(const std::string& manifestPath, InstallPlan& plan, std::string& error)
{
    FileStream source(Str(manifestPath.c_str()));
    if (!plan.Parse(source)) {
        error = "cannot read " + manifestPath;
        return false;
    }
    return true;
}

// The entries a CD folder of plan holds, relative with the host's
// separator: the four fixed files (Setup.pak only with a packed line), the
// plain files and each folder on their way.
std::set<std::string> ExpectedEntries(const InstallPlan& plan)
{
    std::set<std::string> entries{autorunInf, autorunExe, PRODUCT_SETUP_EXE};
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        if (file.packed != 0) {
            entries.insert(PRODUCT_PACK_NAME);
            continue;
        }
        fs::path relative = fs::path(MemberPath("", Path(file.path))).relative_path();
        for (fs::path p = relative; !p.empty(); p = p.parent_path())
            entries.insert(p.generic_string());
    }
    return entries;
}

// Entries of cdDir that are not in expected, and links (which the folder
// never holds), in the order of the walk.
void UnexpectedEntries(const std::string& cdDir, const std::set<std::string>& expected,
                       std::vector<std::string>& problems)
{
    std::error_code ec;
    fs::recursive_directory_iterator walk(cdDir, ec), end;
    for (; !ec && walk != end; walk.increment(ec)) {
        std::string relative = fs::path(walk->path()).lexically_relative(cdDir).generic_string();
        if (walk->is_symlink(ec)) {
            problems.push_back(relative + " is a link: a CD folder holds none");
            walk.disable_recursion_pending();
        } else if (expected.count(relative) == 0) {
            problems.push_back(relative + " is not part of the CD (no FILE line names it)");
            walk.disable_recursion_pending();
        }
    }
    if (ec)
        problems.push_back("cannot list " + cdDir + ": " + ec.message());
}

std::string Mismatch(const std::string& what, uint32_t carried, uint32_t actual, const std::string& source)
{
    char want[ChecksumTextLength + 1], got[ChecksumTextLength + 1];
    FormatChecksum(carried, want);
    FormatChecksum(actual, got);
    return what + " carries the checksum " + want + ", " + source + " has " + got;
}

void CheckPlainFile(const std::string& cdDir, const FileEntry& file, std::vector<std::string>& problems)
{
    std::string path = Path(file.path);
    std::string onCd = MemberPath(cdDir, path);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(onCd, ec);
    if (!fs::is_regular_file(status)) {
        problems.push_back("FILE " + path + " is not on the CD as a file (" + onCd + ")");
        return;
    }
    uintmax_t size = fs::file_size(onCd, ec);
    if (ec || size > static_cast<uintmax_t>(MaxFileBytes)) {
        problems.push_back("FILE " + path + " is " + GroupedNumber(size) + " bytes on the CD: Setup counts at most " +
                           GroupedNumber(MaxFileBytes));
        return;
    }
    uint32_t actual = 0;
    if (!FileChecksum(onCd, actual)) {
        problems.push_back("FILE " + path + ": cannot read " + onCd);
        return;
    }
    if (actual != file.checksum)
        problems.push_back(Mismatch("FILE " + path, file.checksum, actual, "the CD's file"));
}

void CheckPackedFile(const std::string& cdDir, const FileEntry& file, std::vector<std::string>& problems)
{
    std::string path = Path(file.path);
    if (file.packed != 1) {
        problems.push_back("FILE " + path + " has the packed flag " + std::to_string(file.packed) +
                           ": Setup copies only 0 and 1");
        return;
    }
    uint32_t actual = 0;
    std::string error;
    if (!MemberChecksum(MemberPath(cdDir, PRODUCT_PACK_NAME), path, actual, error)) {
        problems.push_back("packed FILE " + path + ": " + error);
        return;
    }
    if (actual != file.checksum)
        problems.push_back(Mismatch("packed FILE " + path, file.checksum, actual, "its member in " PRODUCT_PACK_NAME));
}

}  // namespace

bool LayOutCd(const std::string& manifestPath, const std::string& productDir, const std::string& cdDir,
              int threads, std::string& error)
{
    InstallPlan plan;
    if (!ReadManifestPlan(manifestPath, plan, error))
        return false;
    std::vector<std::string> packed;
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        std::string path = Path(file.path);
        if (file.packed != 0) {
            packed.push_back(path);
            continue;
        }
        std::string from = MemberPath(productDir, path);
        std::string to = MemberPath(cdDir, path);
        std::error_code ec;
        fs::create_directories(fs::path(to).parent_path(), ec);
        if (!ec)
            fs::copy_file(from, to, ec);
        if (ec) {
            error = "cannot copy " + from + " to " + to + ": " + ec.message();
            return false;
        }
    }
    if (packed.empty())
        return true;
    BuildOptions options;
    options.sourceDir = productDir;
    options.threads = threads;
    return BuildArchive(MemberPath(cdDir, PRODUCT_PACK_NAME), packed, options, error);
}

bool CheckCd(const std::string& cdDir, std::vector<std::string>& problems, CdSummary& summary, std::string& error)
{
    problems.clear();
    summary = CdSummary();
    InstallPlan plan;
    if (!ReadCdPlan(cdDir, plan, error))
        return false;
    for (int i = 0; i < plan.files.Count(); ++i) {
        const FileEntry& file = plan.files[i];
        if (!file.hasChecksum) {
            problems.push_back("FILE " + Path(file.path) + " carries no checksum in " PRODUCT_SETUP_EXE
                               "'s manifest: Setup would install it unchecked");
        } else if (file.packed == 0) {
            CheckPlainFile(cdDir, file, problems);
        } else {
            CheckPackedFile(cdDir, file, problems);
        }
        ++(file.packed == 0 ? summary.plainFiles : summary.packedFiles);
    }
    UnexpectedEntries(cdDir, ExpectedEntries(plan), problems);
    for (const char* name : {autorunInf, autorunExe}) {
        if (!fs::is_regular_file(MemberPath(cdDir, name)))
            problems.push_back(std::string(name) + " is missing");
    }

    CdDisk disk;
    InstallOptions options;
    MeasureComponentSizes(plan, Str(cdDir.c_str()), disk, options);
    std::copy(options.componentSizes, options.componentSizes + ComponentCount, summary.componentSizes);
    std::error_code ec;
    for (fs::recursive_directory_iterator walk(cdDir, ec), end; !ec && walk != end; walk.increment(ec)) {
        if (walk->is_regular_file(ec))
            summary.folderBytes += static_cast<int64_t>(walk->file_size(ec));
    }
    return true;
}

bool IsCdFolder(const std::string& cdDir, std::vector<std::string>& problems)
{
    problems.clear();
    InstallPlan plan;
    std::string error;
    if (!ReadCdPlan(cdDir, plan, error)) {
        problems.push_back(error + ": not a CD folder of the release command");
        return false;
    }
    UnexpectedEntries(cdDir, ExpectedEntries(plan), problems);
    return problems.empty();
}

bool ExchangeFolders(const std::string& newPath, const std::string& outPath, bool& twoSteps, std::string& error,
                     const ExchangeOptions& options)
{
    twoSteps = false;
    std::error_code ec;
    bool outExists = fs::exists(fs::symlink_status(outPath, ec));
#if defined(__linux__)
    if (!options.twoSteps && renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, outPath.c_str(),
                  outExists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL: this file system cannot exchange (or refuses the flag); the
    // two steps below are all it has.
    if (!options.twoSteps && errno != EINVAL && errno != ENOSYS) {
        error = "cannot put " + newPath + " in the place of " + outPath + ": " + strerror(errno);
        return false;
    }
#endif
    twoSteps = true;
    if (!outExists) {
        fs::rename(newPath, outPath, ec);
        if (ec)
            error = "cannot rename " + newPath + " to " + outPath + ": " + ec.message();
        return !ec;
    }
    std::string aside = newPath + ".old";
    fs::rename(outPath, aside, ec);
    if (ec) {
        error = "cannot move " + outPath + " aside: " + ec.message();
        return false;
    }
    if (options.betweenRenames)
        options.betweenRenames();
    fs::rename(newPath, outPath, ec);
    if (ec) {
        std::error_code ignored;
        fs::rename(aside, outPath, ignored);
        error = "cannot rename " + newPath + " to " + outPath + ": " + ec.message();
        return false;
    }
    fs::rename(aside, newPath, ec);
    return true;
}
