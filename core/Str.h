#pragma once

// The text value of the whole kit: one owned, exactly sized, NUL-terminated
// single-byte string on the C heap. There is no stored length: every
// operation that needs it scans for the terminator.
//
// Equality is case-sensitive; ordering ignores ASCII case (so "ABC" <= "abc"
// and "ABC" >= "abc" both hold while "ABC" == "abc" does not).
// Index-taking operations do not check their arguments: callers keep
// positions and counts within the text.
class Str {
public:
    Str();
    Str(const char* s);  // s must not be null
    Str(const char* s, int n);  // first n bytes of s (fewer if s ends first)
    Str(const char* a, const char* b);  // concatenation
    explicit Str(int v);  // "%0d"
    explicit Str(float v);  // "%0f"
    Str(const Str& other);
    Str(Str&& other) noexcept;
    ~Str();

    Str& operator=(const Str& other);
    Str& operator=(Str&& other) noexcept;

    // Access and size. Pointers are valid until the next change of this Str.
    const char* CStr() const { return text; }
    int Length() const;
    bool IsEmpty() const { return text[0] == 0; }
    char CharAt(int i) const { return text[i]; }
    char* PtrAt(int i) { return text + i; }
    const char* PtrAt(int i) const { return text + i; }
    void Clear() { text[0] = 0; }

    // Building and editing.
    Str& Append(const Str& other);
    Str& operator+=(const Str& other) { return Append(other); }
    // printf-style formatting; the result replaces the text. Any of the
    // arguments may be this Str's own text. Results of any length are
    // produced whole.
    void Format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    Str Mid(int pos, int n) const;
    Str Left(int n) const { return Mid(0, n); }
    Str Right(int n) const { return Mid(Length() - n, n); }
    void Insert(const Str& other, int pos);
    void Erase(int pos, int n);
    void DropLeft(int n) { Erase(0, n); }
    void DropRight(int n);
    void TrimLeft(const char* set);
    void TrimRight(const char* set);
    void KeepOnly(const char* set);
    void RemoveAll(const char* set);
    void ReplaceAll(const char* set, char c);
    void ToUpper();
    void ToLower();
    void Capitalize();
    void Reverse();

    // Search: byte indexes, -1 when not found.
    int Find(char c) const;
    int FindLast(char c) const;
    int FindText(const Str& s) const;
    int FindAnyOf(const char* set) const;

    // Conversion and tests.
    int ToInt() const;
    double ToDouble() const;
    bool IsUpper() const;
    bool IsLower() const;
    bool IsCapitalized() const;

    bool Equals(const Str& other) const;
    bool EqualsNoCase(const Str& other) const;
    // Case-insensitive three-way comparison in _stricmp order.
    int CompareNoCase(const char* other) const;

private:
    void Filter(const char* set, bool keep);

    char* text;
};

Str operator+(const Str& a, const Str& b);

bool operator==(const Str& a, const Str& b);
bool operator==(const Str& a, const char* b);
bool operator!=(const Str& a, const Str& b);
bool operator!=(const Str& a, const char* b);
bool operator<(const Str& a, const Str& b);
bool operator<(const Str& a, const char* b);
bool operator<=(const Str& a, const Str& b);
bool operator<=(const Str& a, const char* b);
bool operator>(const Str& a, const Str& b);
bool operator>(const Str& a, const char* b);
bool operator>=(const Str& a, const Str& b);
bool operator>=(const Str& a, const char* b);

// Field splitter with one cursor for the whole process. A non-null text
// starts a new split; null continues the last one. Returns the next field
// (overwriting the delimiter that ends it with 0) or null when the text is
// used up. Adjacent delimiters give empty fields: "a,,b" splits into "a",
// "", "b".
char* NextToken(char* text, const char* delims);

// Copies n bytes from the last one down to the first, so that a block can be
// moved to a higher address inside the same array.
void CopyBackward(void* dst, const void* src, int n);
