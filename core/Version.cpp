#include "core/Version.h"

#include <ctype.h>

namespace {

// A list of dot-separated parts, read in place: [at, end).
struct Parts {
    const char* at;
    const char* end;
    bool Empty() const { return at == end; }
};

bool IsDigit(char c)
{
    return isdigit(static_cast<unsigned char>(c)) != 0;
}

// The number of the digits at p, p past them. One of more than 18 digits
// stops growing there: no release has one.
unsigned long long ReadNumber(const char*& p, const char* end)
{
    unsigned long long n = 0;
    for (; p < end && IsDigit(*p); ++p) {
        if (n < 100000000000000000ULL)
            n = n * 10 + static_cast<unsigned>(*p - '0');
    }
    return n;
}

// Whether the list's first part is a number that is 0, or absent.
bool IsZeroPart(Parts p)
{
    unsigned long long n = ReadNumber(p.at, p.end);
    return n == 0 && (p.Empty() || *p.at == '.');
}

// Steps past the list's first part and its dot.
void SkipPart(Parts& p)
{
    while (!p.Empty() && *p.at != '.')
        ++p.at;
    if (!p.Empty())
        ++p.at;
}

// The first part of each list, taken off it: its runs of digits compare as
// numbers, its other characters one by one ignoring case, and a part that
// runs out first comes first (5 before 5b).
int TakePart(Parts& a, Parts& b)
{
    int order = 0;
    while (order == 0) {
        bool endA = a.Empty() || *a.at == '.';
        bool endB = b.Empty() || *b.at == '.';
        if (endA || endB) {
            order = endA == endB ? 0 : endA ? -1 : 1;
            break;
        }
        if (IsDigit(*a.at) && IsDigit(*b.at)) {
            unsigned long long x = ReadNumber(a.at, a.end);
            unsigned long long y = ReadNumber(b.at, b.end);
            order = x < y ? -1 : x > y ? 1 : 0;
            continue;
        }
        int x = tolower(static_cast<unsigned char>(*a.at++));
        int y = tolower(static_cast<unsigned char>(*b.at++));
        order = x < y ? -1 : x > y ? 1 : 0;
    }
    SkipPart(a);
    SkipPart(b);
    return order;
}

// Part by part. With fewerFirst (tags), the list that runs out first comes
// first; otherwise a missing part reads as 0, so 1 is 1.0.0.
int CompareParts(Parts a, Parts b, bool fewerFirst)
{
    while (!a.Empty() || !b.Empty()) {
        if (a.Empty() || b.Empty()) {
            if (fewerFirst)
                return a.Empty() ? -1 : 1;
            // A missing part against a 0: the same.
            Parts& rest = a.Empty() ? b : a;
            if (!IsZeroPart(rest))
                return a.Empty() ? -1 : 1;
            SkipPart(rest);
            continue;
        }
        int order = TakePart(a, b);
        if (order != 0)
            return order;
    }
    return 0;
}

struct Version {
    Parts release;
    Parts tag;
    bool tagged;
};

Version Split(const Str& text)
{
    const char* begin = text.CStr();
    const char* end = begin;
    while (*end != 0 && *end != '+')
        ++end;
    const char* dash = begin;
    while (dash < end && *dash != '-')
        ++dash;
    if (dash == end)
        return {{begin, end}, {end, end}, false};
    return {{begin, dash}, {dash + 1, end}, true};
}

}  // namespace

int CompareVersions(const Str& a, const Str& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty() ? 0 : a.IsEmpty() ? -1 : 1;
    Version x = Split(a);
    Version y = Split(b);
    int order = CompareParts(x.release, y.release, false);
    if (order != 0)
        return order;
    if (x.tagged != y.tagged)
        return x.tagged ? -1 : 1;
    return CompareParts(x.tag, y.tag, true);
}
