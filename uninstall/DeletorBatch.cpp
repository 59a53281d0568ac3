#include "uninstall/DeletorBatch.h"

Str BatchWord(const Str& path)
{
    // Characters that end a word or mean something to cmd.
    if (path.FindAnyOf(" \t&|<>^%()!,;=\"") == -1)
        return path;
    Str quoted("\"");
    for (const char* p = path.CStr(); *p != 0; ++p) {
        if (*p == '"')
            continue;  // a path cannot hold one; never let it close the quotes
        quoted += *p == '%' ? Str("%%") : Str(p, 1);
    }
    quoted += Str("\"");
    return quoted;
}


void WriteSelfRemovalBatch(Stream& batch, const Str& program, const Str* directory, const Str& batchPath,
                           const DynArray<Str>& above)
{
    // The CR LF inside two of the lines gives the empty line after each.
    Str line;
    batch.WriteLine(Str("@echo off\r\n"));
    batch.WriteLine(Str(":loop"));
    line.Format("del %s", BatchWord(program).CStr());
    batch.WriteLine(line);
    line.Format("if exist %s goto loop\r\n", BatchWord(program).CStr());
    batch.WriteLine(line);
    if (directory != nullptr) {
        line.Format("rd %s", BatchWord(*directory).CStr());
        batch.WriteLine(line);
        for (int i = 0; i < above.Count(); ++i) {
            line.Format("rd %s", BatchWord(above[i]).CStr());
            batch.WriteLine(line);
        }
    }
    line.Format("del %s", BatchWord(batchPath).CStr());
    batch.WriteLine(line);
}
