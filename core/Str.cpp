/*
 * Implements Str as a bare pointer to a heap block: each constructor obtains a block of its own
 * and the destructor frees it. The allocating helpers at the top return malloc blocks that the
 * calling member takes over. Edits that shorten or rewrite the text work inside the block, while
 * Append, Insert and Format obtain another and so invalidate pointers taken earlier. The
 * comparison operators split in two: equality goes through strcmp, ordering through CompareFolded.
 */
#include "core/Str.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

char* Duplicate(const char* s)
{
    size_t n = strlen(s) + 1;
    char* copy = static_cast<char*>(malloc(n));
    memcpy(copy, s, n);
    return copy;
}

char* EmptyText()
{
    char* t = static_cast<char*>(malloc(1));
    t[0] = 0;
    return t;
}

// Folds the 26 ASCII letters only, independent of the locale; bytes from 0x80 up pass unchanged.
inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

// _stricmp order: unsigned bytes after folding A-Z to a-z; a prefix sorts first.
int CompareFolded(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Unsigned, so bytes from 0x80 up sort after ASCII even where char is signed. Folding to
        // lower case puts '_' (0x5F) before the letters.
        unsigned char x = static_cast<unsigned char>(LowerAscii(*a));
        unsigned char y = static_cast<unsigned char>(LowerAscii(*b));
        if (x != y)
            return x < y ? -1 : 1;
        // Both texts end here. If only one had ended, its 0 would already have compared as
        // smaller: "ab" sorts before "abc".
        if (x == 0)
            return 0;
    }
}

char* Concat(const char* a, const char* b)
{
    size_t na = strlen(a);
    size_t nb = strlen(b);
    char* t = static_cast<char*>(malloc(na + nb + 1));
    memcpy(t, a, na);
    // The extra byte brings b's terminator along.
    memcpy(t + na, b, nb + 1);
    return t;
}

// Formats in two passes, the first only to learn the length: "%0d" with 42 measures 2 and gets a
// block of 3. The caller keeps the duty to call va_end on args.
char* VFormatText(const char* fmt, va_list args)
{
    va_list measure;
    // A va_list can be walked only once, so the measuring pass uses a copy and leaves args for the
    // real one.
    va_copy(measure, args);
    int n = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // vsnprintf reports a formatting error as a negative count; the result is then an empty text.
    if (n < 0)
        return EmptyText();
    char* t = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    vsnprintf(t, static_cast<size_t>(n) + 1, fmt, args);
    return t;
}

char* FormatText(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    char* t = VFormatText(fmt, args);
    va_end(args);
    return t;
}

}  // namespace

Str::Str() : text(EmptyText()) {}

Str::Str(const char* s) : text(Duplicate(s)) {}

// The block is sized by n even if s ends sooner. Stopping at the terminator is what lets Mid and
// Left take a count past the end: Mid(1, 9) of "abc" is "bc". A negative n gives an empty text.
Str::Str(const char* s, int n)
{
    if (n < 0)
        n = 0;
    text = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    int i = 0;
    while (i < n && s[i] != 0) {
        text[i] = s[i];
        ++i;
    }
    text[i] = 0;
}

Str::Str(const char* a, const char* b) : text(Concat(a, b)) {}

Str::Str(int v) : text(FormatText("%0d", v)) {}

// Without a width the 0 flag changes nothing, and %f prints six decimals: 1.5f becomes "1.500000".
Str::Str(float v) : text(FormatText("%0f", static_cast<double>(v))) {}

Str::Str(const Str& other) : text(Duplicate(other.text)) {}

Str::Str(Str&& other) noexcept : text(other.text)
{
    // The source gets a fresh empty block, so it stays usable and its destructor has something of
    // its own to free.
    other.text = EmptyText();
}

Str::~Str() { free(text); }

Str& Str::operator=(const Str& other)
{
    if (this == &other)
        return *this;
    char* copy = Duplicate(other.text);
    free(text);
    text = copy;
    return *this;
}

Str& Str::operator=(Str&& other) noexcept
{
    // Without this test a self-move would reach Clear below and lose the text.
    if (this == &other)
        return *this;
    // Swaps the blocks instead of allocating: other receives the old block, emptied, and frees it
    // later.
    char* stolen = other.text;
    other.text = text;
    text = stolen;
    other.Clear();
    return *this;
}

int Str::Length() const { return static_cast<int>(strlen(text)); }

Str& Str::Append(const Str& other)
{
    // other may be *this: measure both before the buffer moves.
    size_t na = strlen(text);
    size_t nb = strlen(other.text);
    // When other is this Str, other.text is the member assigned here and so already names the new
    // block. The terminator is written last because the copied bytes overwrite the old one: "ab"
    // appended to itself fills bytes 2 and 3, then byte 4 gets the 0.
    text = static_cast<char*>(realloc(text, na + nb + 1));
    memmove(text + na, text == other.text ? text : other.text, nb);
    text[na + nb] = 0;
    return *this;
}

void Str::Format(const char* fmt, ...)
{
    // Formatting into a fresh block before the old text is freed keeps this
    // Str's own text usable as an argument.
    va_list args;
    va_start(args, fmt);
    char* result = VFormatText(fmt, args);
    va_end(args);
    free(text);
    text = result;
}

Str Str::Mid(int pos, int n) const
{
    return Str(text + pos, n);
}

// pos may run from 0 to the length. Inserting "bc" into "ad" at 1 copies "a", "bc", then "d" with
// its terminator. Building in a separate block lets other be this Str.
void Str::Insert(const Str& other, int pos)
{
    size_t n = strlen(text);
    size_t m = strlen(other.text);
    char* t = static_cast<char*>(malloc(n + m + 1));
    memcpy(t, text, static_cast<size_t>(pos));
    memcpy(t + pos, other.text, m);
    memcpy(t + pos + m, text + pos, n - static_cast<size_t>(pos) + 1);
    free(text);
    text = t;
}

void Str::Erase(int pos, int n)
{
    if (n <= 0)
        return;
    // The ranges can overlap, hence memmove; the + 1 carries the terminator. Erase(1, 2) on
    // "abcde" moves "de" down and leaves "ade".
    memmove(text + pos, text + pos + n, strlen(text + pos + n) + 1);
}

void Str::DropRight(int n)
{
    text[Length() - n] = 0;
}

void Str::TrimLeft(const char* set)
{
    // If the whole text is in the set, run is its length and only the terminator moves, leaving an
    // empty text.
    size_t run = strspn(text, set);
    if (run > 0)
        memmove(text, text + run, strlen(text + run) + 1);
}

// Finds the cut in one forward pass. For "a b  " and a blank as set, end stops after the b at 3;
// if no byte lies outside the set it stays at the start and the text becomes empty.
void Str::TrimRight(const char* set)
{
    char* end = text;  // just past the last byte outside the set
    for (char* p = text; *p != 0; ++p) {
        if (strchr(set, *p) == nullptr)
            end = p + 1;
    }
    *end = 0;
}

// Works in place because out can't overtake p. With the digits as set, "a1b2" becomes "12" when
// keep is true and "ab" when it is false.
void Str::Filter(const char* set, bool keep)
{
    char* out = text;
    for (const char* p = text; *p != 0; ++p) {
        bool inSet = strchr(set, *p) != nullptr;
        if (inSet == keep)
            *out++ = *p;
    }
    *out = 0;
}

void Str::KeepOnly(const char* set) { Filter(set, true); }

void Str::RemoveAll(const char* set) { Filter(set, false); }

void Str::ReplaceAll(const char* set, char c)
{
    for (char* p = text; *p != 0; ++p) {
        if (strchr(set, *p) != nullptr)
            *p = c;
    }
}

void Str::ToUpper()
{
    for (char* p = text; *p != 0; ++p)
        *p = UpperAscii(*p);
}

void Str::ToLower()
{
    for (char* p = text; *p != 0; ++p)
        *p = LowerAscii(*p);
}

// Treats the text as one word: "hELLO wORLD" becomes "Hello world".
void Str::Capitalize()
{
    if (text[0] == 0)
        return;
    text[0] = UpperAscii(text[0]);
    for (char* p = text + 1; *p != 0; ++p)
        *p = LowerAscii(*p);
}

void Str::Reverse()
{
    int n = Length();
    // Swaps from both ends until the indexes meet; the middle byte of an odd length stays, and an
    // empty text starts with j = -1 and does nothing.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

int Str::Find(char c) const
{
    // strchr counts the terminator as part of the string, so searching for 0 would return the
    // length; it is reported as not found instead.
    const char* p = c == 0 ? nullptr : strchr(text, c);
    return p ? static_cast<int>(p - text) : -1;
}

int Str::FindLast(char c) const
{
    const char* p = c == 0 ? nullptr : strrchr(text, c);
    return p ? static_cast<int>(p - text) : -1;
}

int Str::FindText(const Str& s) const
{
    // An empty s is found at 0, as strstr defines it.
    const char* p = strstr(text, s.text);
    return p ? static_cast<int>(p - text) : -1;
}

int Str::FindAnyOf(const char* set) const
{
    const char* p = strpbrk(text, set);
    return p ? static_cast<int>(p - text) : -1;
}

// atoi skips leading white space and stops at the first byte that doesn't fit: "12abc" gives 12.
// Text without a number gives 0, the same as "0".
int Str::ToInt() const { return atoi(text); }

double Str::ToDouble() const { return atof(text); }

// Only a lower-case ASCII letter fails the test, so "123" and the empty text count as upper and,
// by IsLower, as lower too.
bool Str::IsUpper() const
{
    for (const char* p = text; *p != 0; ++p) {
        if (IsLowerAscii(*p))
            return false;
    }
    return true;
}

bool Str::IsLower() const
{
    for (const char* p = text; *p != 0; ++p) {
        if (IsUpperAscii(*p))
            return false;
    }
    return true;
}

// A first byte that is no letter passes: "1abc" is capitalized, "1Abc" is not.
bool Str::IsCapitalized() const
{
    if (text[0] == 0)
        return true;
    if (IsLowerAscii(text[0]))
        return false;
    for (const char* p = text + 1; *p != 0; ++p) {
        if (IsUpperAscii(*p))
            return false;
    }
    return true;
}

bool Str::Equals(const Str& other) const { return strcmp(text, other.text) == 0; }

bool Str::EqualsNoCase(const Str& other) const { return CompareFolded(text, other.text) == 0; }

int Str::CompareNoCase(const char* other) const { return CompareFolded(text, other); }

Str operator+(const Str& a, const Str& b) { return Str(a.CStr(), b.CStr()); }

bool operator==(const Str& a, const Str& b) { return a.Equals(b); }
bool operator==(const Str& a, const char* b) { return strcmp(a.CStr(), b) == 0; }
bool operator!=(const Str& a, const Str& b) { return !a.Equals(b); }
bool operator!=(const Str& a, const char* b) { return strcmp(a.CStr(), b) != 0; }
// Neither of "ABC" and "abc" is less than the other, so a sort or an ordered container built on <
// treats them as equivalent although == tells them apart.
bool operator<(const Str& a, const Str& b) { return a.CompareNoCase(b.CStr()) < 0; }
bool operator<(const Str& a, const char* b) { return a.CompareNoCase(b) < 0; }
bool operator<=(const Str& a, const Str& b) { return a.CompareNoCase(b.CStr()) <= 0; }
bool operator<=(const Str& a, const char* b) { return a.CompareNoCase(b) <= 0; }
bool operator>(const Str& a, const Str& b) { return a.CompareNoCase(b.CStr()) > 0; }
bool operator>(const Str& a, const char* b) { return a.CompareNoCase(b) > 0; }
bool operator>=(const Str& a, const Str& b) { return a.CompareNoCase(b.CStr()) >= 0; }
bool operator>=(const Str& a, const char* b) { return a.CompareNoCase(b) >= 0; }

// The fields point into the caller's text, which must stay alive and writable while they are used.
char* NextToken(char* text, const char* delims)
{
    // One cursor for the whole process: a split runs to its end before the
    // next begins.
    static char* cursor = nullptr;
    if (text != nullptr)
        cursor = text;
    if (cursor == nullptr)
        return nullptr;
    char* field = cursor;
    char* delim = strpbrk(cursor, delims);
    // The last field ends at the terminator. Clearing the cursor makes the next call return null.
    // "a," still gives an empty second field, because after the comma the cursor points at the
    // terminator and isn't null.
    if (delim == nullptr) {
        cursor = nullptr;
        return field;
    }
    *delim = 0;
    cursor = delim + 1;
    return field;
}

void CopyBackward(void* dst, const void* src, int n)
{
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // Going downwards reads each source byte before an overlapping write reaches it; upwards, a
    // shift by one would spread the first byte over the block. With n = 0, as when DynArray
    // appends, nothing is copied.
    for (int i = n - 1; i >= 0; --i)
        d[i] = s[i];
}
