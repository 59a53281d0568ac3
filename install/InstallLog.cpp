#include "install/InstallLog.h"

#include <string>
#include <unordered_set>

#include "core/Product.h"

void LogHeaderLines(DynArray<Str>& lines)
{
    lines.Append(Str(product::LogHeaderLine1));
    lines.Append(Str(product::LogHeaderLine2));
    lines.Append(Str(""));
}

void WriteLogHeader(Stream& log)
{
    DynArray<Str> lines;
    LogHeaderLines(lines);
    for (int i = 0; i < lines.Count(); ++i)
        log.WriteLine(lines[i]);
}

Str CreatedDirectoryLine(const Str& relative)
{
    return Str("DIR=") + relative;
}

Str MenuFolderLine(const Str& menuFolder)
{
    return Str("MENU=") + menuFolder;
}

Str LinkLine(const LinkEntry& link)
{
    Str line;
    line.Format("LINK=%s,%d,%d", link.name.CStr(), link.pif ? 1 : 0, link.desktop ? 1 : 0);
    return line;
}

bool WriteLogLine(Stream& log, const Str& line, const std::function<bool()>& askRetry)
{
    Str whole = line + Str("\r\n");
    int start = log.Tell();
    while (log.Write(whole.CStr(), whole.Length()) != whole.Length()) {
        // A full disk may have taken part of the line: the retry writes it
        // again from where it began, so the log never holds a broken line.
        if (!askRetry())
            return false;
        log.Seek(start);
        log.SetLength(start);
    }
    return true;
}

namespace {

// Appends line unless seen holds it; a set, not a look back over the lines
// before: a log of many thousand files would cost a comparison with every
// earlier one.
void AppendOnce(DynArray<Str>& lines, std::unordered_set<std::string>& seen, const Str& line, const Str& scope)
{
    if (seen.insert(std::string(scope.CStr()) + "\n" + line.CStr()).second)
        lines.Append(line);
}

}  // namespace

void EarlierRecords(const InstallPlan& earlier, const Str& earlierMenu, DynArray<Str>& lines)
{
    std::unordered_set<std::string> seen;
    Str none;
    for (int i = 0; i < earlier.files.Count(); ++i)
        AppendOnce(lines, seen, Str("FILE=") + earlier.files[i].path, none);
    for (int i = 0; i < earlier.keys.Count(); ++i)
        AppendOnce(lines, seen, Str("KEY=") + earlier.keys[i], none);
    for (int i = 0; i < earlier.extensions.Count(); ++i)
        AppendOnce(lines, seen, Str("EXT=") + earlier.extensions[i].extension, none);
    // The links by folder, each folder's MENU line once before its links,
    // each link once in its folder.
    DynArray<Str> folders;
    std::unordered_set<std::string> folderSeen;
    for (int i = 0; i < earlier.links.Count(); ++i) {
        const LinkEntry& link = earlier.links[i];
        AppendOnce(folders, folderSeen, link.menuFolderKnown ? link.menuFolder : earlierMenu, none);
    }
    for (int f = 0; f < folders.Count(); ++f) {
        lines.Append(MenuFolderLine(folders[f]));
        for (int i = 0; i < earlier.links.Count(); ++i) {
            const LinkEntry& link = earlier.links[i];
            if ((link.menuFolderKnown ? link.menuFolder : earlierMenu) == folders[f])
                AppendOnce(lines, seen, LinkLine(link), folders[f]);
        }
    }
}

Str ExpandLinkArguments(const Str& arguments, const Str& installDir)
{
    Str out;
    const char* p = arguments.CStr();
    const char* run = p;
    for (; *p != 0; ++p) {
        // A "%" at the very end sees the terminating null in p[1] and stays as text.
        if (p[0] != '%' || (p[1] != 's' && p[1] != '%'))
            continue;
        out += Str(run, static_cast<int>(p - run));
        out += p[1] == 's' ? installDir : Str("%");
        // Skips the pair's second character, so "%%s" gives "%s" and not "%" plus the directory.
        ++p;
        run = p + 1;
    }
    out += Str(run);
    return out;
}
