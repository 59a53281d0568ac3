/*
 * Turns the text of a manifest or an installation log into the lists of an InstallPlan. Parse cuts
 * a line at its first equals sign and picks the list by keyword; values with several fields are
 * split in place and copied into an entry. Line order matters, since a MENU line sets state that
 * later LINK lines copy.
 */
#include "manifest/InstallPlan.h"

#include <limits.h>
#include <string.h>

#include "core/Checksum.h"
#include "core/Product.h"

namespace {

const char fieldDelimiters[] = ",";

// Splits value in place: fields[i] points at field i, or is null when the
// value has fewer fields. The process-wide token cursor is used up within
// this call.
void SplitFields(Str& value, char** fields, int count)
{
    // The pointers lead into value's own buffer, so callers copy the fields out before value
    // changes. Only the first call passes the text; null makes the tokenizer carry on from its
    // cursor.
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
        // Tests before multiplying, so value never overflows. After 214748364, a digit 8 compares
        // -214748364 with -214748364 and passes, giving INT_MIN; a 9 compares it with -214748363
        // and saturates.
        if (value < (INT_MIN + digit) / 10)
            return negative ? INT_MIN : INT_MAX;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // An unsigned 2147483648 arrives here as INT_MIN, which has no positive int counterpart.
    return value == INT_MIN ? INT_MAX : -value;
}

Component ComponentOfPath(const Str& path)
{
    if (path == product::EngineFile)
        return Engine;
    if (path == product::EditorFile || PathStartsWith(path, product::EditorFolder))
        return Editor;
    // Must come before the database folder's prefix, which this path also starts with:
    // Database\QUORVEX.DMO stops here, database\quorvex.dmo goes on to ExampleDatabase.
    if (path == product::RealTimeClipFile)
        return RealTimeClip;
    if (path == product::MpegClipFile)
        return MpegClip;
    if (PathStartsWith(path, product::MediaFolder))
        return MediaFiles;
    if (PathStartsWith(path, product::DatabaseFolder))
        return ExampleDatabase;
    return Common;
}

bool InstallPlan::Parse(Stream& source)
{
    if (!source.OpenRead())
        return false;
    Str line;
    while (!source.AtEnd()) {
        // Taken before the read, so that an empty line, which still moves the position, is told
        // from a read that got nowhere.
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
            AddFile(value);
        else if (keyword == "LINK")
            AddLink(value);
        else if (keyword == "KEY")
            keys.Append(value);
        else if (keyword == "EXT")
            AddExtension(value);
        else if (keyword == "DIR")
            createdDirectories.Append(value);
        else if (keyword == "MENU")
            SetMenuFolder(value);
    }
    source.Close();

    // Appended without the duplicate search, so a log that lists a file in this folder names it
    // twice.
    directories.Append(Str(product::MidiMappingsFolder));
    return true;
}

void InstallPlan::AddFile(Str& value)
{
    char* fields[3];
    SplitFields(value, fields, 3);
    FileEntry entry;
    entry.path = TextOf(fields[0]);
    entry.packed = NumberOf(fields[1]);
    entry.hasChecksum = fields[2] != nullptr && ParseChecksum(fields[2], entry.checksum);
    files.Append(entry);
    AddDirectoryOf(entry.path);
}

void InstallPlan::AddDirectoryOf(const Str& path)
{
    // Only the immediate parent is listed: Test\Images\DAMIER.BMP adds Test\Images but not Test.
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
    // Copied now, so a later MENU line leaves this link's folder as it is.
    entry.menuFolder = menuFolder;
    entry.menuFolderKnown = menuFolderKnown;
    links.Append(entry);
}

void InstallPlan::SetMenuFolder(const Str& value)
{
    menuFolder = value;
    // Tells an empty MENU value from no MENU line at all.
    menuFolderKnown = true;
}

void InstallPlan::AddExtension(Str& value)
{
    char* fields[5];
    SplitFields(value, fields, 5);
    ExtEntry entry;
    entry.extension = TextOf(fields[0]);
    // Defaults replace missing fields, not empty ones: XYZ alone is described as "XYZ File", while
    // "XYZ,,P.EXE" keeps an empty description and takes P.EXE as its icon file.
    entry.description = fields[1] != nullptr ? Str(fields[1]) : entry.extension + PRODUCT_FILE_TYPE_SUFFIX;
    entry.opener = TextOf(fields[2]);
    entry.iconFile = fields[3] != nullptr ? Str(fields[3]) : entry.opener;
    entry.iconIndex = NumberOf(fields[4]);
    extensions.Append(entry);
}

Str FolderAboveEntry(int level)
{
    Str entry;
    for (int i = 0; i < level; ++i)
        entry += i == 0 ? Str("..") : Str("\\..");
    return entry;
}

int FolderAboveLevel(const Str& value)
{
    // Level n is 3n - 1 characters long, so "..\.." with 5 gives 2. Other texts also yield a
    // candidate, "..\" gives 1, and the comparison with the exact form rejects them.
    int level = (value.Length() + 1) / 3;
    return level > 0 && value == FolderAboveEntry(level) ? level : 0;
}
