#include "system/AccessRules.h"

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Access rights (winnt.h), as SDDL names them.
constexpr unsigned long AddFile = 0x2;          // FILE_ADD_FILE, FILE_WRITE_DATA: DC
constexpr unsigned long AddSubdirectory = 0x4;  // FILE_ADD_SUBDIRECTORY, FILE_APPEND_DATA: LC
constexpr unsigned long DeleteChild = 0x40;     // FILE_DELETE_CHILD: DT
constexpr unsigned long Delete = 0x10000;       // DELETE: SD
constexpr unsigned long WriteDac = 0x40000;     // WRITE_DAC: WD
constexpr unsigned long WriteOwner = 0x80000;   // WRITE_OWNER: WO
constexpr unsigned long GenericAll = 0x10000000;
constexpr unsigned long GenericWrite = 0x40000000;
constexpr unsigned long ChangeRights =
    AddFile | AddSubdirectory | DeleteChild | Delete | WriteDac | WriteOwner | GenericAll | GenericWrite;

struct RightName {
    const char* name;
    unsigned long mask;
};

// The rights' names of SDDL; a name not here counts as every right.
const RightName RightNames[] = {
    {"GA", GenericAll}, {"GR", 0x80000000}, {"GW", GenericWrite}, {"GX", 0x20000000},
    {"RC", 0x20000},    {"SD", Delete},     {"WD", WriteDac},     {"WO", WriteOwner},
    {"RP", 0x10},       {"WP", 0x20},       {"CC", 0x1},          {"DC", AddFile},
    {"LC", AddSubdirectory}, {"SW", 0x8},   {"LO", 0x80},         {"DT", DeleteChild},
    {"CR", 0x100},      {"FA", 0x1F01FF},   {"FR", 0x120089},     {"FW", 0x120116},
    {"FX", 0x1200A0},   {"KA", 0xF003F},    {"KR", 0x20019},      {"KW", 0x20006},
    {"KX", 0x20019},
};

const char* const TrustedSids[] = {
    "SY", "S-1-5-18",                  // SYSTEM
    "BA", "S-1-5-32-544",              // Administrators
    "CO", "S-1-3-0",                   // CREATOR OWNER
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};

bool IsTrusted(const std::string& sid)
{
    for (const char* trusted : TrustedSids) {
        if (sid == trusted)
            return true;
    }
    return false;
}

unsigned long ParseRights(const std::string& text)
{
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return strtoul(text.c_str(), nullptr, 16);
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        return strtoul(text.c_str(), nullptr, 10);
    unsigned long mask = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        std::string name = text.substr(i, 2);
        unsigned long found = ~0UL;
        for (const RightName& right : RightNames) {
            if (name == right.name)
                found = right.mask;
        }
        mask |= found;
    }
    return mask;
}

struct Ace {
    bool allow = false;
    bool objectInherit = false;
    bool containerInherit = false;
    bool noPropagate = false;
    bool inheritOnly = false;
    unsigned long rights = 0;
    std::string sid;
};

// What a descriptor text says of the folder: its owner, whether it has a
// list and the list's entries. False when the text does not read as one.
struct Descriptor {
    std::string owner;
    bool hasList = false;
    bool nullList = false;
    std::vector<Ace> entries;
};

bool ParseAce(const std::string& text, Ace& ace)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t semi = text.find(';', start);
        fields.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    if (fields.size() < 6 || fields[5].empty())
        return false;
    const std::string& type = fields[0];
    ace.allow = type == "A" || type == "OA" || type == "XA" || type == "ZA";
    const std::string& flags = fields[1];
    if (flags.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < flags.size(); i += 2) {
        std::string flag = flags.substr(i, 2);
        ace.objectInherit |= flag == "OI";
        ace.containerInherit |= flag == "CI";
        ace.noPropagate |= flag == "NP";
        ace.inheritOnly |= flag == "IO";
    }
    if (fields[2].empty())
        return false;
    ace.rights = ParseRights(fields[2]);
    ace.sid = fields[5];
    return true;
}

// A SID at text[i]: "S-1-..." or a two-letter alias.
std::string ReadSid(const std::string& text, size_t& i)
{
    size_t start = i;
    if (text.compare(i, 2, "S-") == 0) {
        i += 2;
        while (i < text.size() && (text[i] == '-' || (text[i] >= '0' && text[i] <= '9')))
            ++i;
    } else {
        i = i + 2 <= text.size() ? i + 2 : text.size();
    }
    return text.substr(start, i - start);
}

bool Parse(const Str& sddl, Descriptor& out)
{
    std::string text(sddl.CStr());
    size_t i = 0;
    while (i < text.size()) {
        if (i + 1 >= text.size() || text[i + 1] != ':')
            return false;
        char part = text[i];
        i += 2;
        if (part == 'O' || part == 'G') {
            std::string sid = ReadSid(text, i);
            if (sid.empty())
                return false;
            if (part == 'O')
                out.owner = sid;
            continue;
        }
        if (part != 'D' && part != 'S')
            return false;
        size_t flagsEnd = i;
        // The list's flags (P, AI, NO_ACCESS_CONTROL...) up to its first
        // entry or the next part.
        while (flagsEnd < text.size() && text[flagsEnd] != '(' &&
               !(flagsEnd + 1 < text.size() && text[flagsEnd + 1] == ':'))
            ++flagsEnd;
        std::string flags = text.substr(i, flagsEnd - i);
        i = flagsEnd;
        std::vector<Ace> entries;
        while (i < text.size() && text[i] == '(') {
            size_t close = text.find(')', i);
            if (close == std::string::npos)
                return false;
            Ace ace;
            if (!ParseAce(text.substr(i + 1, close - i - 1), ace))
                return false;
            entries.push_back(ace);
            i = close + 1;
        }
        if (part == 'D') {
            out.hasList = true;
            out.nullList = flags.find("NO_ACCESS_CONTROL") != std::string::npos;
            out.entries = entries;
        }
    }
    return true;
}

bool GivesUntrustedChange(const Ace& ace)
{
    return ace.allow && (ace.rights & ChangeRights) != 0 && !IsTrusted(ace.sid);
}

}  // namespace

const char* ProtectedFolderSddl()
{
    // 0x1200a9: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, what Program Files
    // gives Users ("Read & execute").
    return "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
}

bool LetsUntrustedChange(const Str& sddl)
{
    Descriptor descriptor;
    if (!Parse(sddl, descriptor) || !descriptor.hasList)
        return false;
    if (descriptor.nullList)
        return true;
    if (!descriptor.owner.empty() && !IsTrusted(descriptor.owner))
        return true;
    for (const Ace& ace : descriptor.entries) {
        if (!ace.inheritOnly && GivesUntrustedChange(ace))
            return true;
    }
    return false;
}

bool PassesOnUntrustedChange(const Str& sddl)
{
    Descriptor descriptor;
    if (!Parse(sddl, descriptor) || !descriptor.hasList || descriptor.nullList)
        return true;
    for (const Ace& ace : descriptor.entries) {
        bool inherited = ace.containerInherit || (ace.objectInherit && !ace.noPropagate);
        if (inherited && GivesUntrustedChange(ace))
            return true;
    }
    return false;
}
