#include "system/AccessRules.h"

#include <gtest/gtest.h>

namespace {

struct AccessCase {
    const char* what;
    const char* sddl;
    bool letsChange;
    bool passesOn;
};

// Descriptors as Windows reads them back (ConvertSecurityDescriptorTo-
// StringSecurityDescriptor), and as Wine makes them up.
const AccessCase Cases[] = {
    {"Program Files",
     "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
     "D:PAI(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
     "(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)(A;;0x1301bf;;;SY)"
     "(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)"
     "(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
     false, false},
    {"the system drive's root",
     "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
     "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
     true, true},
    {"a folder made in the root", "O:BAD:AI(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)(A;OICIID;FA;;;BA)",
     true, true},
    {"what Setup gives", "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", false, false},
    {"the same without an owner", "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", false, false},
    {"Wine's, owned by the user",
     "O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)", true, true},
    {"a user's owner alone", "O:S-1-5-21-7-7-7-1001D:(A;OICI;FA;;;BA)", true, false},
    {"no list at all", "O:BAD:NO_ACCESS_CONTROL", true, true},
    {"Everyone may add files, in hex", "O:BAD:(A;;0x100002;;;WD)", true, false},
    {"Users may add folders below only", "O:BAD:(A;CIIO;0x4;;;BU)", false, true},
    {"Users' files only, one level", "O:BAD:(A;OIIONP;FA;;;BU)", false, false},
    {"Users' files, every level", "O:BAD:(A;OI;FA;;;BU)", true, true},
    {"a write denied only", "O:BAD:(D;OICI;FA;;;BU)(A;OICI;FA;;;BA)", false, false},
    {"a right SDDL does not name", "O:BAD:(A;OICI;ZZ;;;BU)", true, true},
    {"generic write by name", "O:BAD:(A;OICI;GW;;;IU)", true, true},
    {"read by name", "O:BAD:(A;OICI;FRFX;;;BU)", false, false},
    {"a creator owner's entry", "O:SYD:(A;OICIIO;GA;;;CO)(A;;FA;;;S-1-5-18)", false, false},
    {"a group beside the owner", "O:BAG:DUD:(A;OICI;FA;;;BA)", false, false},
    {"no list read", "O:BA", false, true},
    {"not a descriptor", "(A;;FA;;;BU", false, true},
    {"an entry short of its fields", "O:BAD:(A;;FA;;)", false, true},
};

TEST(AccessRules, TableOfDescriptors)
{
    for (const AccessCase& c : Cases) {
        EXPECT_EQ(c.letsChange, LetsUntrustedChange(Str(c.sddl))) << c.what;
        EXPECT_EQ(c.passesOn, PassesOnUntrustedChange(Str(c.sddl))) << c.what;
    }
}

TEST(AccessRules, ProtectedFolderIsProgramFilesProtection)
{
    // Protected (P) from what its place passes on, auto-inherited (AI) to
    // what is made in it; each entry for the folder, its folders (CI) and
    // its files (OI).
    EXPECT_STREQ("D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", ProtectedFolderSddl());
    EXPECT_FALSE(LetsUntrustedChange(Str(ProtectedFolderSddl())));
    EXPECT_FALSE(PassesOnUntrustedChange(Str(ProtectedFolderSddl())));
}

}  // namespace
