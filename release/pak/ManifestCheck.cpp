/*
 * Checks a Setup manifest line by line and lists what Setup would ignore, refuse or install
 * wrongly. CheckManifest reads the lines with Setup's own stream and gives each to a Checker,
 * which splits it, reports its faults and remembers paths and checksums that cannot be settled
 * yet. Finish settles them after the last line: targets and icons against the installed files,
 * then checksums against the tree. Problems gather in one list shared by both and are sorted by
 * line at the end. The path helpers walk the product tree folder by folder, comparing names
 * themselves.
 */
#include "release/pak/ManifestCheck.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <stdio.h>
#include <string.h>

#include "core/Checksum.h"
#include "core/Product.h"
#include "streams/FileStream.h"
#include "streams/PackReader.h"
#include "system/PathRules.h"
#include "release/pak/Archive.h"

namespace {

// Setup's split: at every comma, nothing trimmed.
std::vector<std::string> Fields(const std::string& value)
{
    // There is at least one field, even for an empty value, so callers may use f[0] unasked.
    // "a,,b" gives "a", "" and "b", and "a," ends with an empty field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // Without a further comma the length is huge and substr stops at the end of the value.
        fields.push_back(value.substr(start, comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// Changes ASCII letters only; the bytes of a UTF-8 letter stay as they are, so "É" and "é" remain
// different names.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A text of blanks alone counts too, since Trim leaves nothing of it.
bool HasBlankAtAnEnd(const std::string& s)
{
    return !s.empty() && Trim(s).size() != s.size();
}

// Text as printed in a report: control bytes and bytes outside ASCII as
// \xNN, so that a byte-order mark or a stray Latin-1 letter is seen for what
// it is rather than drawn by the terminal.
std::string Shown(const std::string& text)
{
    std::string shown;
    // Taken as unsigned: a negative char would be widened with its sign and printed as more than
    // two digits.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            continue;
        }
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
    }
    return shown;
}

const char byteOrderMark[] = "\xEF\xBB\xBF";

// Takes the manifest's lines in order through Line, then one call of Finish. The problem list
// belongs to the caller and must outlive the object; what the caller adds to it also counts when
// Finish asks whether anything is wrong.
class Checker {
public:
    // An empty archivePath means that the archive is not built yet, and packed files are then
    // looked up in the product tree. forImage adds the limit on name lengths for plain files.
    Checker(const std::string& productDir, const std::string& archivePath, bool forImage,
            std::vector<ManifestProblem>& problems)
        : productDir(productDir), archivePath(archivePath), forImage(forImage), problems(problems)
    {
    }

    void Line(int number, const std::string& text)
    {
        if (text.empty() || text[0] == ';')
            return;
        // Split at the first "=", so a further one belongs to the value.
        size_t equals = text.find('=');
        if (equals == std::string::npos) {
            Report(number, "no \"=\": not a record, Setup ignores the line");
            return;
        }
        // The keyword is compared exactly as written. "file" or "FILE " is not taken as FILE but
        // told apart from an unknown word, so that the report can name the keyword meant.
        std::string keyword = text.substr(0, equals);
        std::string value = text.substr(equals + 1);
        if (keyword == "FILE")
            File(number, value);
        else if (keyword == "LINK")
            Link(number, value);
        else if (keyword == "KEY")
            Key(number, value);
        else if (keyword == "EXT")
            Ext(number, value);
        else if (!UpperKnown(keyword).empty())
            Report(number, "keyword \"" + Shown(keyword) + "\" is not exactly " + UpperKnown(keyword) +
                               ": Setup ignores the line");
        else
            Report(number, "unknown keyword \"" + Shown(keyword) + "\": Setup ignores the line");
    }

    // What can only be checked once every FILE line is known. The files of
    // the tree are read for their checksums last, and only when nothing
    // else is wrong: a file past Setup's counts, or any other fault that
    // fails the release anyway, is told before a byte is read.
    void Finish()
    {
        // Checked here and not in Line because a LINK or EXT line may stand before the FILE line
        // it needs. Letter case does not matter in this comparison.
        for (const auto& use : uses) {
            if (installed.count(Lower(use.path)) == 0)
                Report(use.line, use.what + " " + use.path + " is installed by no FILE line");
        }
        if (!problems.empty())
            return;
        for (const Read& read : reads) {
            uint32_t actual = 0;
            if (!FileChecksum(read.found, actual))
                Report(read.line, read.what + read.path + ": cannot read " + read.found);
            else if (actual != read.checksum)
                ReportMismatch(read.line, read.what + read.path, read.checksum, actual, "the file " + read.found);
        }
    }

private:
    // A path that a LINK or EXT line relies on, with the words to begin the report with.
    struct Use {
        int line;
        std::string what;
        std::string path;
    };
    // A tree file whose checksum the line carries, to be read.
    struct Read {
        int line;
        std::string what;
        std::string path;
        std::string found;
        uint32_t checksum;
    };

    static bool IsKnown(const std::string& keyword)
    {
        return keyword == "FILE" || keyword == "LINK" || keyword == "KEY" || keyword == "EXT";
    }

    // The keyword in capitals without blanks, when that is a known one.
    static std::string UpperKnown(const std::string& keyword)
    {
        std::string k = Trim(keyword);
        std::transform(k.begin(), k.end(), k.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        return IsKnown(k) ? k : "";
    }

    void Report(int line, const std::string& message) { problems.push_back({line, message}); }

    // Names are compared without regard to ASCII case. Only the first line is stored, so a third
    // use is also reported against the first and not the second.
    void Unique(std::map<std::string, int>& seen, const std::string& name, int line, const std::string& what)
    {
        auto found = seen.find(Lower(name));
        if (found != seen.end()) {
            Report(line, what + " is named twice (first on line " + std::to_string(found->second) + ")");
            return;
        }
        seen.emplace(Lower(name), line);
    }

    // Ends at the first fault that makes the later checks pointless, so a line does not draw a
    // string of reports with one cause. A bad checksum text does not end it: the file is still
    // looked for, just not compared.
    void File(int line, const std::string& value)
    {
        std::vector<std::string> f = Fields(value);
        const std::string& path = f[0];
        // A line without a flag counts as a plain file, as "FILE=QUORVEX.MPG" would.
        std::string flag = f.size() > 1 ? f[1] : "0";
        if (path.empty()) {
            Report(line, "FILE without a path");
            return;
        }
        Unique(files, path, line, "FILE " + path);
        // Noted before the path is judged, so that a faulty FILE line does not also make each LINK
        // or EXT that uses it look unsupplied.
        installed.insert(Lower(path));
        if (path.find('/') != std::string::npos) {
            Report(line, "FILE " + Shown(path) +
                             " holds a forward slash: Setup makes folders only at backslashes (Test\\a.txt)");
            return;
        }
        if (!IsInsideInstallDir(Str(path.c_str()))) {
            Report(line, "FILE " + path + " reaches outside the install directory");
            return;
        }
        if (RelativeNameFault(Str(path.c_str())) != PathFault::None) {
            Report(line, "FILE " + path + " holds a name Windows cannot create as written");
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
            // Only plain files are measured, since a packed one is stored inside Setup.pak and
            // puts no name of its own on the image.
            if (forImage && !FitsImage(line, path))
                return;
            CheckTreeFile(line, "FILE ", path, hasChecksum, checksum);
            return;
        }
        // The whole path is the member name, folders included: "Samples\Deep\s.wav" has 18 bytes
        // and could not be packed.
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
        // Opened only to learn whether the member is there; it is closed again before
        // MemberChecksum reads the archive.
        PackReader member(std::make_unique<FileStream>(Str(archivePath.c_str())), Str(path.c_str()));
        if (!member.OpenRead()) {
            Report(line, "packed FILE " + path + " is missing from " + archivePath);
            return;
        }
        member.Close();
        if (!hasChecksum)
            return;
        // Members are read at once, unlike the tree's files, whose reading waits for Finish.
        uint32_t actual = 0;
        std::string error;
        if (!MemberChecksum(archivePath, path, actual, error))
            Report(line, "packed FILE " + path + ": " + error);
        else if (actual != checksum)
            ReportMismatch(line, "packed FILE " + path, checksum, actual, "its member in " + archivePath);
    }

    // Whether every name of path fits the image's Joliet tree whole.
    bool FitsImage(int line, const std::string& path)
    {
        // Each name between backslashes is measured on its own, not the whole path:
        // "Samples\Deep\s.wav" counts as 7, 4 and 5. The first name that is too long ends the
        // check.
        size_t start = 0;
        for (;;) {
            size_t end = path.find('\\', start);
            std::string name = path.substr(start, end - start);
            int length = Utf16Length(Str(name.c_str()));
            if (length > JolietNameLimit) {
                Report(line, "FILE " + path + ": the name " + name + " is " + std::to_string(length) +
                                 " characters long: an image's Joliet names, which Windows reads, hold at most " +
                                 std::to_string(JolietNameLimit));
                return false;
            }
            if (end == std::string::npos)
                return true;
            start = end + 1;
        }
    }

    // The file must be there whether or not the line has a checksum. With one, the file is put in
    // the list that Finish reads.
    void CheckTreeFile(int line, const std::string& what, const std::string& path, bool hasChecksum,
                       uint32_t checksum)
    {
        std::string found;
        std::string problem = TreeFileProblem(productDir, path, found);
        if (!problem.empty()) {
            Report(line, what + Shown(path) + " " + problem);
            return;
        }
        if (hasChecksum)
            reads.push_back({line, what, path, found, checksum});
    }

    void ReportMismatch(int line, const std::string& what, uint32_t expected, uint32_t actual,
                        const std::string& source)
    {
        // One more than the text's length, for the NUL that ends it.
        char want[ChecksumTextLength + 1], got[ChecksumTextLength + 1];
        FormatChecksum(expected, want);
        FormatChecksum(actual, got);
        Report(line, what + " has the checksum " + want + ", " + source + " has " + got +
                         ": Setup would refuse the file");
    }

    // Uses the fields by position: 0 the name, 2 the desktop flag, 3 the target and 5 the icon. A
    // target is required, an icon is not; whether a FILE line installs them is left to Finish.
    void Link(int line, const std::string& value)
    {
        std::vector<std::string> f = Fields(value);
        // The desktop mark is part of the key, so one name may be used once on the desktop and
        // once off it. An empty flag and "0" both mean off it.
        Unique(links, f[0] + (f.size() > 2 && f[2] != "" && f[2] != "0" ? " (desktop)" : ""), line, "LINK " + f[0]);
        if (!IsPlainLinkName(Str(f[0].c_str())))
            Report(line, "LINK name \"" + f[0] + "\" is not a plain file name");
        else if (RelativeNameFault(Str(f[0].c_str())) != PathFault::None)
            Report(line, "LINK name \"" + f[0] + "\" is a name Windows cannot create as written");
        if (f.size() > 3 && !f[3].empty())
            uses.push_back({line, "LINK target", f[3]});
        else
            Report(line, "LINK " + f[0] + " has no target");
        if (f.size() > 5 && !f[5].empty())
            uses.push_back({line, "LINK icon", f[5]});
    }

    void Key(int line, const std::string& value)
    {
        // The value is one name and is not split, so a comma in it is part of the name.
        Unique(keys, value, line, "KEY " + value);
        if (HasBlankAtAnEnd(value))
            Report(line, "KEY \"" + Shown(value) +
                             "\" has a blank at an end: the uninstaller deletes the value of exactly that name and "
                             "leaves \"" + Shown(Trim(value)) + "\"");
    }

    void Ext(int line, const std::string& value)
    {
        std::vector<std::string> f = Fields(value);
        // In the order of the line's fields; fields past the fifth are not looked at.
        static const char* const names[] = {"extension", "description", "opener", "icon file", "icon index"};
        for (size_t i = 0; i < f.size() && i < sizeof names / sizeof names[0]; ++i) {
            if (HasBlankAtAnEnd(f[i]))
                Report(line, "EXT " + Shown(f[0]) + ": the " + names[i] + " \"" + Shown(f[i]) +
                                 "\" has a blank at an end: Setup registers it as written, blank included");
        }
        Unique(exts, f[0], line, "EXT " + f[0]);
        if (f[0].empty() || f[0].find_first_of("\\/") != std::string::npos)
            Report(line, "EXT \"" + f[0] + "\" is not a plain extension");
        // Opener and icon file must be installed by some FILE line, which only Finish can tell.
        // Either may be left out.
        if (f.size() > 2 && !f[2].empty())
            uses.push_back({line, "EXT opener", f[2]});
        if (f.size() > 3 && !f[3].empty())
            uses.push_back({line, "EXT icon file", f[3]});
    }

    std::string productDir;
    std::string archivePath;
    bool forImage;
    std::vector<ManifestProblem>& problems;
    // The line each name was first used on, by its lowercase form. One map per keyword, so a LINK
    // and a KEY may have the same name.
    std::map<std::string, int> files, links, keys, exts;
    // Setup installs its own copy as the uninstaller.
    std::set<std::string> installed{Lower(PRODUCT_UNINSTALL_EXE)};
    std::vector<Use> uses;
    // Filled by CheckTreeFile and read by Finish only when the problem list is empty.
    std::vector<Read> reads;
};

}  // namespace

// Returns an empty text and sets found to the file's path when Setup can take the file. Otherwise
// found stays empty and the text is the end of a sentence, such as "is a folder, not a file",
// which the caller puts after the file's name.
std::string TreeFileProblem(const std::string& dir, const std::string& relative, std::string& found)
{
    namespace fs = std::filesystem;
    found.clear();
    fs::path at(dir);
    fs::path next;
    // The path as the tree spells it, to name it when the case differs.
    std::string onDisk;
    bool caseDiffers = false;
    for (size_t start = 0;;) {
        size_t end = relative.find('\\', start);
        std::string part = relative.substr(start, end - start);
        // The exact name first, then another spelling of it: the listing
        // rather than a lookup, since Windows' file systems would find
        // either spelling by its name.
        std::error_code ec;
        next.clear();
        fs::path otherCase;
        // A folder that cannot be listed, or a file standing where a folder is needed, gives an
        // empty listing, so the part is reported as missing.
        for (const auto& entry : fs::directory_iterator(at, ec)) {
            std::string name = entry.path().filename().string();
            if (name == part) {
                next = entry.path();
                break;
            }
            // Remembers the first other spelling but keeps looking, since the exact name may come
            // later in the listing and wins over it.
            if (otherCase.empty() && Lower(name) == Lower(part))
                otherCase = entry.path();
        }
        // The walk goes on along the other spelling, so that the report can show the whole path as
        // it is on disk. For "samples\s.wav" in a tree with "Samples" it names "Samples\s.wav". If
        // a later part is missing, that is reported instead.
        if (next.empty() && !otherCase.empty()) {
            next = otherCase;
            caseDiffers = true;
        }
        if (next.empty())
            return "is missing from the product tree " + dir;
        onDisk += (onDisk.empty() ? "" : "\\") + next.filename().string();
        if (end == std::string::npos)
            break;
        at = next;
        start = end + 1;
    }
    if (caseDiffers)
        return "is " + Shown(onDisk) + " in the product tree " + dir +
               ": the letter case differs, and the CD and Setup.pak take each name exactly as written";
    std::error_code ec;
    // Looks at the entry itself first, so that a link leading nowhere gets its own message. For
    // any other link the status becomes that of its target, and a link to a regular file passes.
    fs::file_status status = fs::symlink_status(next, ec);
    if (fs::is_symlink(status)) {
        status = fs::status(next, ec);
        if (!fs::exists(status))
            return "is a symbolic link to " + fs::read_symlink(next, ec).string() + ", which does not exist";
    }
    if (fs::is_directory(status))
        return "is a folder, not a file";
    if (fs::is_fifo(status))
        return "is a FIFO (a named pipe), not a file";
    if (!fs::is_regular_file(status))
        return "is not a regular file (a device or a socket)";
    // Follows a link, so the size is that of the file it leads to.
    uintmax_t size = fs::file_size(next, ec);
    if (ec)
        return "cannot be measured: " + ec.message();
    if (size > static_cast<uintmax_t>(MaxFileBytes))
        return "is " + GroupedNumber(size) + " bytes: Setup counts a file's bytes in 31 bits, at most " +
               GroupedNumber(MaxFileBytes);
    found = next.string();
    return "";
}

std::string GroupedNumber(uintmax_t n)
{
    std::string digits = std::to_string(n);
    // Commas go in from the right, and stopping above 0 keeps one from leading: 2047 becomes
    // "2,047" and 123456 "123,456". The position is signed because a number of one or two digits
    // starts below zero.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// Finds a file whatever the ASCII case of its path and returns its path as the tree spells it, or
// an empty text when a part is missing or the end is no regular file. With two spellings in one
// folder, the first in the listing is taken, and that order is not fixed.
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

// False means only that the manifest could not be read. Faults in it still give true, so a caller
// must look at problems as well.
bool CheckManifest(const std::string& manifestPath, const std::string& productDir, const std::string& archivePath,
                   std::vector<ManifestProblem>& problems, std::string& error, bool forImage)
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
    Checker checker(productDir, archivePath, forImage, problems);
    Str line;
    int number = 0;
    while (!manifest.AtEnd()) {
        int n = manifest.ReadLine(line);
        // Reaching the end without a byte is not a line and must not be counted.
        if (n == 0 && manifest.AtEnd())
            break;
        ++number;
        // The rest comes back from the next ReadLine and gets a number of its own, so later
        // numbers follow Setup's lines and not an editor's.
        if (n == MaxLineLength)
            problems.push_back({number, "line longer than 2,047 bytes: Setup reads the rest as a line of its own"});
        if (number == 1 && strncmp(line.CStr(), byteOrderMark, 3) == 0) {
            problems.push_back({number, "the manifest starts with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF): Setup "
                                        "reads it as part of the first keyword and ignores the line; save the "
                                        "manifest without it"});
            // The line is not passed on, or its keyword would be reported a second time as
            // unknown.
            continue;
        }
        checker.Line(number, line.CStr());
    }
    manifest.Close();
    checker.Finish();
    // Finish adds its reports after those of all lines, so they have to be moved to their places.
    // The sort is stable to keep the reports of one line in the order they were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ManifestProblem& a, const ManifestProblem& b) { return a.line < b.line; });
    return true;
}
