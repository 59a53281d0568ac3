#include "manifest/InstallPlan.h"

#include <limits.h>
#include <string.h>

#include <memory>

#include "core/Checksum.h"
#include "manifest/HostPath.h"
#include "streams/FileStream.h"
#include "streams/PackReader.h"

namespace {

const char fieldDelimiters[] = ",";
// Bytes to megabytes, 2^-20.
constexpr float BytesToMegabytes = 9.5367431640625e-07f;

bool StartsWithNoCase(const Str& path, const char* prefix)
{
    int n = static_cast<int>(strlen(prefix));
    return path.Left(n).EqualsNoCase(Str(prefix));
}

// Splits value in place: fields[i] points at field i, or is null when the
// value has fewer fields. The process-wide token cursor is used up within
// this call.
void SplitFields(Str& value, char** fields, int count)
{
    char* text = value.PtrAt(0);
    for (int i = 0; i < count; ++i) {
        fields[i] = NextToken(text, fieldDelimiters);
        text = nullptr;
    }
}

Str TextOf(const char* field)
{
    return field != nullptr ? Str(field) : Str();
}

int NumberOf(const char* field)
{
    return field != nullptr ? FieldNumber(field) : 0;
}

// A negative length (the file is unreadable or too large for the 32-bit
// count) counts as nothing rather than taking bytes off the total.
int MeasuredLength(Stream& s)
{
    int length = s.Length();
    return length > 0 ? length : 0;
}

int PlainFileSize(const Str& setupDir, const Str& path)
{
    FileStream file(HostPath(setupDir + "\\" + path));
    if (!file.OpenRead())
        return 0;
    int size = MeasuredLength(file);
    file.Close();
    return size;
}

int PackedFileSize(const Str& setupDir, const Str& path)
{
    PackReader member(std::make_unique<FileStream>(HostPath(setupDir + "\\" + "Setup.pak")), path);
    if (!member.OpenRead())
        return 0;
    int size = MeasuredLength(member);
    member.Close();
    return size;
}

}  // namespace

int FieldNumber(const char* field)
{
    const char* p = field;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Accumulate below zero so that INT_MIN itself is representable.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        if (value < (INT_MIN + digit) / 10)
            return negative ? INT_MIN : INT_MAX;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == INT_MIN ? INT_MAX : -value;
}

Component ComponentOfPath(const Str& path)
{
    if (path == "QUORVEX.EXE")
        return Engine;
    if (path == "Editor.exe" || StartsWithNoCase(path, "Test"))
        return Editor;
    if (path == "Database\\QUORVEX.DMO")
        return RealTimeClip;
    if (path == "QUORVEX.MPG")
        return MpegClip;
    if (StartsWithNoCase(path, "Samples"))
        return MediaFiles;
    if (StartsWithNoCase(path, "Database"))
        return ExampleDatabase;
    return Common;
}

Str DirectoryOfPath(const Str& path)
{
    int cut = path.FindLast('\\');
    if (cut < 0)
        cut = path.Find(':');
    Str directory = path.Left(cut + 1);
    directory.TrimRight("\\");
    return directory;
}

bool InstallPlan::Parse(Stream& source, const Str& setupDir)
{
    if (!source.OpenRead())
        return false;
    // Bytes are summed apart from componentSizes, which holds megabytes, so
    // that a second Parse adds to the sizes instead of mixing units.
    float bytes[ComponentCount] = {};
    Str line;
    while (!source.AtEnd()) {
        int before = source.Tell();
        int stored = source.ReadLine(line);
        // A read that fails short of the end moves nowhere and would be
        // repeated forever.
        if (stored == 0 && before >= 0 && source.Tell() == before && !source.AtEnd())
            break;
        if (line.IsEmpty() || line.CharAt(0) == ';')
            continue;
        int equals = line.Find('=');
        if (equals < 0)
            continue;
        Str keyword = line.Left(equals);
        Str value = line.Mid(equals + 1, line.Length() - equals - 1);
        if (keyword == "FILE")
            AddFile(value, setupDir, bytes);
        else if (keyword == "LINK")
            AddLink(value);
        else if (keyword == "KEY")
            keys.Append(value);
        else if (keyword == "EXT")
            AddExtension(value);
    }
    source.Close();

    directories.Append(Str("MIDI mappings"));
    FileStream setupProgram(HostPath(setupDir + "\\" + "Setup.exe"));
    if (setupProgram.OpenRead()) {
        bytes[Common] += static_cast<float>(MeasuredLength(setupProgram));
        setupProgram.Close();
    }
    for (int c = 0; c < ComponentCount; ++c)
        componentSizes[c] += bytes[c] * BytesToMegabytes;
    return true;
}

void InstallPlan::AddFile(Str& value, const Str& setupDir, float* bytes)
{
    char* fields[3];
    SplitFields(value, fields, 3);
    FileEntry entry;
    entry.path = TextOf(fields[0]);
    entry.packed = NumberOf(fields[1]);
    entry.hasChecksum = fields[2] != nullptr && ParseChecksum(fields[2], entry.checksum);

    int size = entry.packed == 0 ? PlainFileSize(setupDir, entry.path) : PackedFileSize(setupDir, entry.path);
    files.Append(entry);
    bytes[ComponentOfPath(entry.path)] += static_cast<float>(size);
    AddDirectoryOf(entry.path);
}

void InstallPlan::AddDirectoryOf(const Str& path)
{
    Str directory = DirectoryOfPath(path);
    if (directory.IsEmpty())
        return;
    for (int i = 0; i < directories.Count(); ++i) {
        if (directories[i].EqualsNoCase(directory))
            return;
    }
    directories.Append(directory);
}

void InstallPlan::AddLink(Str& value)
{
    char* fields[7];
    SplitFields(value, fields, 7);
    LinkEntry entry;
    entry.name = TextOf(fields[0]);
    entry.pif = NumberOf(fields[1]) != 0;
    entry.desktop = NumberOf(fields[2]) != 0;
    entry.target = TextOf(fields[3]);
    entry.arguments = TextOf(fields[4]);
    entry.icon = TextOf(fields[5]);
    entry.iconIndex = NumberOf(fields[6]);
    links.Append(entry);
}

void InstallPlan::AddExtension(Str& value)
{
    char* fields[5];
    SplitFields(value, fields, 5);
    ExtEntry entry;
    entry.extension = TextOf(fields[0]);
    entry.description = fields[1] != nullptr ? Str(fields[1]) : entry.extension + " File";
    entry.opener = TextOf(fields[2]);
    entry.iconFile = fields[3] != nullptr ? Str(fields[3]) : entry.opener;
    entry.iconIndex = NumberOf(fields[4]);
    extensions.Append(entry);
}
