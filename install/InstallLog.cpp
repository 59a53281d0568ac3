#include "install/InstallLog.h"

#include <string>
#include <unordered_set>

#include "core/Product.h"

void WriteLogHeader(Stream& log)
{
    log.WriteLine(Str(product::LogHeaderLine1));
    log.WriteLine(Str(product::LogHeaderLine2));
    log.WriteLine(Str(""));
}

Str CreatedDirectoryLine(const Str& relative)
{
    return Str("DIR=") + relative;
}

void WriteEarlierRecords(Stream& log, const InstallPlan& earlier)
{
    DynArray<Str> lines;
    for (int i = 0; i < earlier.files.Count(); ++i)
        lines.Append(Str("FILE=") + earlier.files[i].path);
    for (int i = 0; i < earlier.keys.Count(); ++i)
        lines.Append(Str("KEY=") + earlier.keys[i]);
    for (int i = 0; i < earlier.extensions.Count(); ++i)
        lines.Append(Str("EXT=") + earlier.extensions[i].extension);
    for (int i = 0; i < earlier.links.Count(); ++i) {
        const LinkEntry& link = earlier.links[i];
        Str line;
        line.Format("LINK=%s,%d,%d", link.name.CStr(), link.pif ? 1 : 0, link.desktop ? 1 : 0);
        lines.Append(line);
    }
    // A set, not a look back over the lines before: a log of many thousand
    // files would cost a comparison with every earlier one.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < lines.Count(); ++i) {
        if (seen.insert(lines[i].CStr()).second)
            log.WriteLine(lines[i]);
    }
}

Str ExpandLinkArguments(const Str& arguments, const Str& installDir)
{
    Str out;
    const char* p = arguments.CStr();
    const char* run = p;
    for (; *p != 0; ++p) {
        if (p[0] != '%' || (p[1] != 's' && p[1] != '%'))
            continue;
        out += Str(run, static_cast<int>(p - run));
        out += p[1] == 's' ? installDir : Str("%");
        ++p;
        run = p + 1;
    }
    out += Str(run);
    return out;
}
