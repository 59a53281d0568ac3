/*
 * Judges Windows paths by their text alone and brings typed folders into one normal form. The two
 * normalisers work on a copy of the typed text: they trim blanks, turn slashes, check how the path
 * begins, split it with NamesOf, put each name through NameFault and join the names again,
 * assigning the output last. The order of the tests matters, since the first fault found is the
 * one returned. The log checks, IsInsideInstallDir and IsPlainLinkName, rewrite nothing and scan
 * the text as it stands. No state is kept between calls.
 */
#include "system/PathRules.h"

#include <string.h>

namespace {

// The longest name Windows file systems store, in UTF-16 characters.
constexpr int MaxNameLength = 255;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Made only of dots and blanks, which Windows trims from a component's end.
bool IsDotsOnly(const char* begin, const char* end)
{
    // At least one dot is required, so an empty run, such as the gap in "Test\\x", or one of
    // blanks alone gives false.
    bool sawDot = false;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '.')
            sawDot = true;
        else if (*p != ' ')
            return false;
    }
    return sawDot;
}

// Wider than IsDotsOnly: a name of blanks alone, or an empty one, counts too. NameFault asks this
// first, so its later look at the last character has one to read.
bool IsBlanksAndDotsOnly(const Str& name)
{
    for (const char* p = name.CStr(); *p != 0; ++p) {
        if (*p != '.' && *p != ' ')
            return false;
    }
    return true;
}

bool HasForbiddenCharacter(const Str& name)
{
    for (const char* p = name.CStr(); *p != 0; ++p) {
        // Without the cast, the bytes of non-ASCII UTF-8 text would be negative where char is
        // signed, and would pass for control characters.
        if (static_cast<unsigned char>(*p) < 0x20 || strchr("<>:\"|?*", *p) != nullptr)
            return true;
    }
    return false;
}

// Windows opens these devices under any directory and with any extension:
// "C:\Quorvex\NUL.txt" is the null device, not a file. The superscript
// digits (UTF-8 of U+00B9, U+00B2, U+00B3) count as digits here.
bool IsDeviceName(const Str& name)
{
    Str base = name;
    // The cut at the first dot comes before the trimming: "prn .x" becomes "prn ", then "prn",
    // then "PRN".
    int dot = base.Find('.');
    if (dot >= 0)
        base = base.Left(dot);
    base.TrimRight(" ");
    base.ToUpper();
    static const char* const plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : plain) {
        if (base == device)
            return true;
    }
    Str prefix = base.Left(3);
    if (prefix != "COM" && prefix != "LPT")
        return false;
    // Exactly one digit from 1 to 9 makes a device: "COM10" leaves "10" and "LPT0" leaves "0", so
    // both are ordinary names.
    Str digit = base.Mid(3, base.Length() - 3);
    if (digit.Length() == 1)
        return digit.CharAt(0) >= '1' && digit.CharAt(0) <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The fault of one name of a path (for the last name, once its trailing
// dots and blanks are dropped).
PathFault NameFault(const Str& name)
{
    if (IsBlanksAndDotsOnly(name))
        return PathFault::BadName;
    if (HasForbiddenCharacter(name))
        return PathFault::BadCharacter;
    if (IsDeviceName(name))
        return PathFault::DeviceName;
    // NormalInstallDir and NormalMenuFolder have trimmed the last name already, so for them this
    // finds inner names such as "A " in "C:\A \B". RelativeNameFault trims nothing, so there the
    // last name can fail here as well.
    char end = name.CharAt(name.Length() - 1);
    if (end == '.' || end == ' ')
        return PathFault::BadName;
    if (Utf16Length(name) > MaxNameLength)
        return PathFault::NameTooLong;
    return PathFault::None;
}

// The names of a relative path, empty ones (repeated or outer backslashes)
// left out, and the trailing dots and blanks of the last one dropped as
// Windows drops them. A last name made only of dots stays as it is.
void NamesOf(const Str& path, DynArray<Str>& names)
{
    const char* text = path.CStr();
    const char* start = text;
    // The loop also visits the terminating NUL, so the last name is appended by the same code as
    // the others.
    for (const char* p = text;; ++p) {
        if (*p != 0 && *p != '\\')
            continue;
        if (p > start)
            names.Append(Str(start, static_cast<int>(p - start)));
        if (*p == 0)
            break;
        start = p + 1;
    }
    if (names.Count() > 0) {
        Str& last = names[names.Count() - 1];
        // Trimmed in a copy, because ".." would trim to nothing. Left whole, it reaches the
        // callers' checks and is refused instead of vanishing from the path.
        Str trimmed = last;
        trimmed.TrimRight(". ");
        if (!trimmed.IsEmpty())
            last = trimmed;
    }
}

Str JoinNames(const DynArray<Str>& names)
{
    Str path;
    for (int i = 0; i < names.Count(); ++i) {
        if (i > 0)
            path += Str("\\");
        path += names[i];
    }
    return path;
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The fault of the path's form, before its names are looked at.
PathFault FormFault(const Str& path)
{
    if (path.IsEmpty())
        return PathFault::Empty;
    // Tested before the network form, since these prefixes also begin with two backslashes.
    Str start = path.Left(4);
    if (start == "\\\\?\\" || start == "\\\\.\\")
        return PathFault::DevicePath;
    if (path.Left(2) == "\\\\")
        return PathFault::Network;
    if (!IsDriveLetter(path.CharAt(0)) || path.CharAt(1) != ':')
        return PathFault::Relative;
    // Must precede the look at the third character, which "C:" does not have.
    if (path.Length() == 2)
        return PathFault::DriveAlone;
    if (path.CharAt(2) != '\\')
        return PathFault::Relative;
    return PathFault::None;
}

}  // namespace

int Utf16Length(const Str& text)
{
    int count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.CStr());
    while (*p != 0) {
        // The number of continuation bytes the lead byte calls for: 0xE3 wants two, 0xF0 three.
        // Bytes that can't lead a longer sequence get 0 and count as one character.
        int extra = *p >= 0xF0 && *p <= 0xF4 ? 3 : *p >= 0xE0 && *p <= 0xEF ? 2 : *p >= 0xC2 && *p <= 0xDF ? 1 : 0;
        int i = 1;
        // The terminating NUL is not a continuation byte, so a sequence cut off by the end of the
        // text stops here without reading past it.
        while (i <= extra && IsContinuation(p[i]))
            ++i;
        if (i <= extra) {
            // A sequence cut short: its lead byte is one replacement
            // character, the continuation bytes seen are looked at again.
            count += 1;
            p += 1;
            continue;
        }
        count += extra == 3 ? 2 : 1;
        p += extra + 1;
    }
    return count;
}

bool PathStartsWith(const Str& path, const char* prefix)
{
    int n = static_cast<int>(strlen(prefix));
    return path.Left(n).EqualsNoCase(Str(prefix));
}

Str DirectoryOfPath(const Str& path)
{
    int cut = path.FindLast('\\');
    if (cut < 0)
        cut = path.Find(':');
    // The separator is kept at first: "C:b.txt" has cut 1 and gives "C:". With no separator cut is
    // -1, and the result is empty.
    Str directory = path.Left(cut + 1);
    directory.TrimRight("\\");
    return directory;
}

Str JoinPath(const Str& dir, const Str& path)
{
    return dir + Str("\\") + path;
}

bool IsAtOrBelow(const Str& path, const Str& root)
{
    int n = root.Length();
    // An empty root is refused, as every path would otherwise begin with it.
    if (n == 0 || path.Length() < n || !path.Left(n).EqualsNoCase(root))
        return false;
    // The backslash must follow the root directly, so root must not end with one itself: for
    // "C:\A" the character at 4 decides, and in "C:\AB" it is "B".
    return path.Length() == n || path.CharAt(n) == '\\';
}

bool IsInsideInstallDir(const Str& path)
{
    const char* text = path.CStr();
    if (text[0] == 0 || IsSeparator(text[0]) || strchr(text, ':') != nullptr)
        return false;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p != 0 && !IsSeparator(*p))
            continue;
        // Tested before the end of the text is, so that a last component such as the "." of
        // "Test\." is judged too.
        if (IsDotsOnly(start, p))
            return false;
        if (*p == 0)
            return true;
        start = p + 1;
    }
}

bool IsPlainLinkName(const Str& name)
{
    const char* text = name.CStr();
    if (text[0] == 0 || strpbrk(text, "\\/:") != nullptr)
        return false;
    return !IsDotsOnly(text, text + strlen(text));
}

PathFault NormalInstallDir(const Str& typed, Str& normal)
{
    Str path = typed;
    path.TrimLeft(" ");
    path.TrimRight(" ");
    // Done before FormFault, which knows backslashes only: "//server/share" is then found to be a
    // network path.
    path.ReplaceAll("/", '\\');
    PathFault form = FormFault(path);
    if (form != PathFault::None)
        return form;
    DynArray<Str> names;
    NamesOf(path.Mid(3, path.Length() - 3), names);
    if (names.Count() == 0)
        return PathFault::DriveRoot;
    for (int i = 0; i < names.Count(); ++i) {
        PathFault fault = NameFault(names[i]);
        if (fault != PathFault::None)
            return fault;
    }
    normal = path.Left(3) + JoinNames(names);
    return PathFault::None;
}

PathFault NormalMenuFolder(const Str& typed, Str& normal)
{
    Str path = typed;
    path.TrimLeft(" ");
    path.TrimRight(" ");
    path.ReplaceAll("/", '\\');
    if (path.Length() >= 2 && IsDriveLetter(path.CharAt(0)) && path.CharAt(1) == ':')
        return PathFault::OutsidePrograms;
    DynArray<Str> names;
    NamesOf(path, names);
    for (int i = 0; i < names.Count(); ++i) {
        const Str& name = names[i];
        // Comes before NameFault, which would report ".." as BadName.
        if (IsDotsOnly(name.CStr(), name.CStr() + name.Length()))
            return PathFault::OutsidePrograms;
        PathFault fault = NameFault(name);
        if (fault != PathFault::None)
            return fault;
    }
    normal = JoinNames(names);
    return PathFault::None;
}

PathFault RelativeNameFault(const Str& path)
{
    Str text = path;
    text.ReplaceAll("/", '\\');
    // Split here and not with NamesOf, which would drop the ending dot of "a.txt." and hide the
    // fault.
    const char* start = text.CStr();
    for (const char* p = start;; ++p) {
        if (*p != 0 && *p != '\\')
            continue;
        if (p > start) {
            PathFault fault = NameFault(Str(start, static_cast<int>(p - start)));
            if (fault != PathFault::None)
                return fault;
        }
        if (*p == 0)
            return PathFault::None;
        start = p + 1;
    }
}

PathFault GuardedFolderFault(const Str& dir, const DynArray<GuardedFolder>& guards)
{
    for (int i = 0; i < guards.Count(); ++i) {
        const GuardedFolder& folder = guards[i];
        bool covered = folder.guard == Guard::Itself ? dir.EqualsNoCase(folder.path) : IsAtOrBelow(dir, folder.path);
        // The arguments change places: the guard "D:\cd\quorvex" lies below "D:\cd", so installing
        // into "D:\cd" is covered.
        if (!covered && folder.guard == Guard::ItselfBelowAndAbove)
            covered = IsAtOrBelow(folder.path, dir);
        if (covered)
            return folder.fault;
    }
    return PathFault::None;
}

int PathExcess(const Str& base, const DynArray<Str>& names, int limit)
{
    // The added 1 is the joining backslash: a base of 95 and a name of 29 take 125, which is 25
    // over a limit of 100.
    int baseLength = Utf16Length(base) + 1;
    int excess = 0;
    for (int i = 0; i < names.Count(); ++i) {
        int over = baseLength + Utf16Length(names[i]) - limit;
        if (over > excess)
            excess = over;
    }
    return excess;
}
