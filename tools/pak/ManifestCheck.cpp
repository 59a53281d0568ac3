#include "tools/pak/ManifestCheck.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/Checksum.h"
#include "core/Product.h"
#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "tools/pak/Archive.h"
#include "uninstall/LogPaths.h"

namespace {

// Setup's split: at every comma, nothing trimmed.
std::vector<std::string> Fields(const std::string& value)
{
    // There is at least one field, so callers use f[0] without a test: an empty value gives one
    // empty field, and "a,,b" gives a, an empty field and b.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // For the last field comma is npos; the length is then larger than what is left, and
        // substr stops at the end of the text.
        fields.push_back(value.substr(start, comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

std::string Lower(std::string s)
{
    // Only A to Z change. Bytes outside ASCII stay, so names that differ in the case of an
    // accented letter count as different.
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    // Without this case a text of blanks only would pass npos to substr as a start, which throws.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

class Checker {
public:
    Checker(const std::string& productDir, const std::string& archivePath, std::vector<ManifestProblem>& problems)
        : productDir(productDir), archivePath(archivePath), problems(problems)
    {
    }

    void Line(int number, const std::string& text)
    {
        if (text.empty() || text[0] == ';')
            return;
        size_t equals = text.find('=');
        if (equals == std::string::npos) {
            Report(number, "no \"=\": not a record, Setup ignores the line");
            return;
        }
        std::string keyword = text.substr(0, equals);
        std::string value = text.substr(equals + 1);
        if (keyword == "FILE")
            File(number, value);
        else if (keyword == "LINK")
            Link(number, value);
        else if (keyword == "KEY")
            Unique(keys, value, number, "KEY " + value);
        else if (keyword == "EXT")
            Ext(number, value);
        else if (!UpperKnown(keyword).empty())
            Report(number, "keyword \"" + keyword + "\" is not exactly " + UpperKnown(keyword) + ": Setup ignores the line");
        else
            Report(number, "unknown keyword \"" + keyword + "\": Setup ignores the line");
    }

    // What can only be checked once every FILE line is known.
    void Finish()
    {
        for (const auto& use : uses) {
            if (installed.count(Lower(use.path)) == 0)
                Report(use.line, use.what + " " + use.path + " is installed by no FILE line");
        }
    }

private:
    struct Use {
        int line;
        std::string what;
        std::string path;
    };

    static bool IsKnown(const std::string& keyword)
    {
        return keyword == "FILE" || keyword == "LINK" || keyword == "KEY" || keyword == "EXT";
    }

    // The keyword in capitals without blanks, when that is a known one.
    static std::string UpperKnown(const std::string& keyword)
    {
        // " file" becomes FILE, while "files" matches nothing and gives an empty text.
        std::string k = Trim(keyword);
        std::transform(k.begin(), k.end(), k.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        return IsKnown(k) ? k : "";
    }

    void Report(int line, const std::string& message) { problems.push_back({line, message}); }

    void Unique(std::map<std::string, int>& seen, const std::string& name, int line, const std::string& what)
    {
        auto found = seen.find(Lower(name));
        if (found != seen.end()) {
            Report(line, what + " is named twice (first on line " + std::to_string(found->second) + ")");
            return;
        }
        seen.emplace(Lower(name), line);
    }

    void File(int line, const std::string& value)
    {
        std::vector<std::string> f = Fields(value);
        const std::string& path = f[0];
        std::string flag = f.size() > 1 ? f[1] : "0";
        if (path.empty()) {
            Report(line, "FILE without a path");
            return;
        }
        Unique(files, path, line, "FILE " + path);
        installed.insert(Lower(path));
        if (!IsInsideInstallDir(Str(path.c_str()))) {
            Report(line, "FILE " + path + " reaches outside the install directory");
            return;
        }
        if (flag != "0" && flag != "1") {
            Report(line, "FILE " + path + " has the packed flag \"" + flag + "\": only 0 and 1 can be copied");
            return;
        }
        bool hasChecksum = f.size() > 2;
        uint32_t checksum = 0;
        if (hasChecksum && !ParseChecksum(f[2].c_str(), checksum)) {
            Report(line, "FILE " + path + " has the checksum \"" + f[2] +
                             "\": not eight lowercase hexadecimal digits, Setup installs the file unchecked");
            hasChecksum = false;
        }
        if (flag == "0") {
            CheckTreeFile(line, "FILE ", path, hasChecksum, checksum);
            return;
        }
        if (path.size() > 16) {
            Report(line, "packed FILE " + path + " is " + std::to_string(path.size()) +
                             " bytes long: archive member names hold at most 16");
            return;
        }
        // Before the archive is built, its members are files of the tree.
        if (archivePath.empty()) {
            CheckTreeFile(line, "packed FILE ", path, hasChecksum, checksum);
            return;
        }
        PackReader member(std::make_unique<FileStream>(Str(archivePath.c_str())), Str(path.c_str()));
        if (!member.OpenRead()) {
            Report(line, "packed FILE " + path + " is missing from " + archivePath);
            return;
        }
        member.Close();
        if (!hasChecksum)
            return;
        uint32_t actual = 0;
        std::string error;
        if (!MemberChecksum(archivePath, path, actual, error))
            Report(line, "packed FILE " + path + ": " + error);
        else if (actual != checksum)
            ReportMismatch(line, "packed FILE " + path, checksum, actual, "its member in " + archivePath);
    }

    void CheckTreeFile(int line, const std::string& what, const std::string& path, bool hasChecksum,
                       uint32_t checksum)
    {
        std::string found = FindInTree(productDir, path);
        if (found.empty()) {
            Report(line, what + path + " is missing from the product tree " + productDir);
            return;
        }
        if (!hasChecksum)
            return;
        uint32_t actual = 0;
        if (!FileChecksum(found, actual))
            Report(line, what + path + ": cannot read " + found);
        else if (actual != checksum)
            ReportMismatch(line, what + path, checksum, actual, "the file " + found);
    }

    void ReportMismatch(int line, const std::string& what, uint32_t expected, uint32_t actual,
                        const std::string& source)
    {
        char want[ChecksumTextLength + 1], got[ChecksumTextLength + 1];
        FormatChecksum(expected, want);
        FormatChecksum(actual, got);
        Report(line, what + " has the checksum " + want + ", " + source + " has " + got +
                         ": Setup would refuse the file");
    }

    void Link(int line, const std::string& value)
    {
        std::vector<std::string> f = Fields(value);
        Unique(links, f[0] + (f.size() > 2 && f[2] != "" && f[2] != "0" ? " (desktop)" : ""), line, "LINK " + f[0]);
        if (!IsPlainLinkName(Str(f[0].c_str())))
            Report(line, "LINK name \"" + f[0] + "\" is not a plain file name");
        if (f.size() > 3 && !f[3].empty())
            uses.push_back({line, "LINK target", f[3]});
        else
            Report(line, "LINK " + f[0] + " has no target");
        if (f.size() > 5 && !f[5].empty())
            uses.push_back({line, "LINK icon", f[5]});
    }

    void Ext(int line, const std::string& value)
    {
        std::vector<std::string> f = Fields(value);
        Unique(exts, f[0], line, "EXT " + f[0]);
        if (f[0].empty() || f[0].find_first_of("\\/") != std::string::npos)
            Report(line, "EXT \"" + f[0] + "\" is not a plain extension");
        if (f.size() > 2 && !f[2].empty())
            uses.push_back({line, "EXT opener", f[2]});
        if (f.size() > 3 && !f[3].empty())
            uses.push_back({line, "EXT icon file", f[3]});
    }

    std::string productDir;
    std::string archivePath;
    std::vector<ManifestProblem>& problems;
    std::map<std::string, int> files, links, keys, exts;
    // Setup installs its own copy as the uninstaller.
    std::set<std::string> installed{Lower(PRODUCT_UNINSTALL_EXE)};
    std::vector<Use> uses;
};

}  // namespace

// Returns the path as the tree spells it, or an empty text when a part is missing or the last one
// is not a regular file. Unlike TreeFileProblem it takes the first entry that matches in any
// letter case, without preferring the exact one.
std::string FindInTree(const std::string& dir, const std::string& relative)
{
    namespace fs = std::filesystem;
    fs::path at(dir);
    size_t start = 0;
    for (;;) {
        size_t end = relative.find('\\', start);
        std::string part = relative.substr(start, end - start);
        std::error_code ec;
        fs::path next;
        for (const auto& entry : fs::directory_iterator(at, ec)) {
            if (Lower(entry.path().filename().string()) == Lower(part)) {
                next = entry.path();
                break;
            }
        }
        if (next.empty())
            return "";
        if (end == std::string::npos)
            return fs::is_regular_file(next, ec) ? next.string() : "";
        at = next;
        start = end + 1;
    }
}

bool CheckManifest(const std::string& manifestPath, const std::string& productDir, const std::string& archivePath,
                   std::vector<ManifestProblem>& problems, std::string& error)
{
    problems.clear();
    // Read the lines exactly as Setup does.
    FileStream manifest(Str(manifestPath.c_str()));
    if (!manifest.OpenRead()) {
        error = "cannot read " + manifestPath;
        return false;
    }
    if (!archivePath.empty() && !std::filesystem::is_regular_file(archivePath))
        problems.push_back({0, "archive " + archivePath + " does not exist"});
    Checker checker(productDir, archivePath, problems);
    Str line;
    int number = 0;
    while (!manifest.AtEnd()) {
        int n = manifest.ReadLine(line);
        if (n == 0 && manifest.AtEnd())
            break;
        ++number;
        if (n == MaxLineLength)
            problems.push_back({number, "line longer than 2,047 bytes: Setup reads the rest as a line of its own"});
        checker.Line(number, line.CStr());
    }
    manifest.Close();
    checker.Finish();
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ManifestProblem& a, const ManifestProblem& b) { return a.line < b.line; });
    return true;
}
