#include "install/InstallLog.h"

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
