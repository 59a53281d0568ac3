#include "release/pak/LicenceCheck.h"

#include <stdio.h>

#include <fstream>
#include <iterator>

#include "streams/Stream.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there starts none: no overlong forms, no surrogates, nothing past
// U+10FFFF.
size_t Utf8SequenceAt(const std::string& text, size_t at)
{
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned c = byte(at);
    if (c < 0x80)
        return 1;
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0)
        return 0;
    // The second byte's range depends on the first, for the forms that
    // are overlong, surrogates or past the last code point.
    unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < n; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return n;
}

void CheckLine(int number, const std::string& line, std::vector<ManifestProblem>& problems)
{
    if (line.size() > static_cast<size_t>(MaxLineLength))
        problems.push_back({number, "line of " + GroupedNumber(line.size()) +
                                        " bytes: the wizard reads at most 2,047 bytes of a line at a time and "
                                        "breaks it there; break it into shorter lines"});
    for (size_t at = 0; at < line.size();) {
        if (line[at] == '\0') {
            problems.push_back({number, "byte " + std::to_string(at + 1) + " is a NUL: the wizard ends the line there"});
            return;
        }
        size_t n = Utf8SequenceAt(line, at);
        if (n == 0) {
            char hex[8];
            snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(line[at]));
            problems.push_back({number, "byte " + std::to_string(at + 1) + " (" + hex +
                                            ") is not UTF-8: the wizard shows the licence as UTF-8; save it so"});
            return;
        }
        at += n;
    }
}

}  // namespace

bool CheckLicence(const std::string& licencePath, std::vector<ManifestProblem>& problems, std::string& error)
{
    problems.clear();
    std::ifstream in(licencePath, std::ios::binary);
    if (!in) {
        error = "cannot read " + licencePath;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + licencePath;
        return false;
    }
    // Lines as the wizard splits them: at LF, a CR before it dropped, the
    // last line needing no end.
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf;
        size_t next = lf == std::string::npos ? text.size() : lf + 1;
        if (end > start && text[end - 1] == '\r')
            --end;
        CheckLine(++number, text.substr(start, end - start), problems);
        start = next;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        problems.push_back({0, "the licence is empty: the wizard would ask the user to accept a blank page"});
    return true;
}
