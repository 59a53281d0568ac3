/*
 * Builds the new manifest in memory, then replaces the output in one step. StampManifest walks the
 * text line by line, has StampedValue put the file's checksum into each FILE line and copies the
 * rest through. Problems are gathered over all lines, and a single one keeps the disk untouched.
 */
#include "release/pak/ManifestStamp.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Checksum.h"
#include "system/PathRules.h"
#include "release/pak/Archive.h"

namespace {

// The FILE value with its third field set to text; f[0] is the path.
std::string StampedValue(const std::string& value, const std::string& text)
{
    // "a.txt" becomes "a.txt,0,<sum>", and "a.txt," becomes "a.txt,,<sum>": a flag that is there
    // but empty stays empty.
    size_t first = value.find(',');
    if (first == std::string::npos)
        return value + ",0," + text;
    size_t second = value.find(',', first + 1);
    if (second == std::string::npos)
        return value + "," + text;
    size_t third = value.find(',', second + 1);
    // The tail starts at the third comma itself, so "a.txt,0,old,extra" keeps ",extra".
    return value.substr(0, second + 1) + text + (third == std::string::npos ? "" : value.substr(third));
}

}  // namespace

bool StampManifest(const std::string& manifestPath, const std::string& productDir, const std::string& outPath,
                   std::vector<ManifestProblem>& problems, std::string& error)
{
    problems.clear();
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        error = "cannot read " + manifestPath;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + manifestPath;
        return false;
    }
    // Windows refuses to rename over a file that is open.
    in.close();

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        size_t next = lf == std::string::npos ? text.size() : lf + 1;
        // The line without its end, which is copied as it was.
        size_t end = lf == std::string::npos ? text.size() : lf;
        // Takes off one CR at most, so a further CR stays part of the line. The test against start
        // keeps an empty line from looking at the byte before it.
        if (end > start && text[end - 1] == '\r')
            --end;
        std::string line = text.substr(start, end - start);
        ++number;
        if (line.compare(0, 5, "FILE=") == 0) {
            std::string value = line.substr(5);
            std::string path = value.substr(0, value.find(','));
            std::string found;
            uint32_t checksum = 0;
            // The order matters: the path is known to stay inside the install directory before the
            // tree is searched, and found is set in one condition for use in the next.
            if (path.empty())
                problems.push_back({number, "FILE without a path"});
            else if (!IsInsideInstallDir(Str(path.c_str())))
                problems.push_back({number, "FILE " + path + " reaches outside the install directory"});
            else if ((found = FindInTree(productDir, path)).empty())
                problems.push_back({number, "FILE " + path + " is missing from the product tree " + productDir});
            else if (!FileChecksum(found, checksum))
                problems.push_back({number, "FILE " + path + ": cannot read " + found});
            // This also runs for a line with a problem; the result is then thrown away with the
            // rest of out.
            char hex[ChecksumTextLength + 1];
            FormatChecksum(checksum, hex);
            line = "FILE=" + StampedValue(value, hex);
        }
        out += line;
        // Copies the line's own end: CR LF, LF, or nothing on a last line without one.
        out.append(text, end, next - end);
        start = next;
    }
    // True although nothing was written: the caller has to look at problems as well.
    if (!problems.empty())
        return true;

    std::string partial = outPath + ".partial";
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    // Tested after close, which flushes, so a write that fails only then, as on a full disk, is
    // noticed before the rename.
    if (!file) {
        std::filesystem::remove(partial, ignored);
        error = "cannot write " + partial;
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(partial, outPath, renamed);
    if (renamed) {
        std::filesystem::remove(partial, ignored);
        error = "cannot rename " + partial + " to " + outPath + ": " + renamed.message();
        return false;
    }
    return true;
}
