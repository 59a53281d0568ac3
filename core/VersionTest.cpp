/*
 * Runs CompareVersions over two tables of version pairs, one in order and one of equal releases,
 * and checks each pair in both argument orders, so a comparison that is right only one way round
 * fails.
 */
#include "core/Version.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* older;
    const char* newer;
};

// Each pair in order, older first; the comparison must say so both ways.
const VersionCase Ordered[] = {
    {"1.0", "2.5.1"},
    {"2.5", "2.5.1"},
    {"2.5.0", "2.5.1"},
    {"2.9", "2.10"},
    {"2.10", "10.0"},
    {"1.9.9", "2"},
    {"2.5.1-rc1", "2.5.1"},
    {"2.5.0", "2.5.1-rc1"},
    {"2.5.1-beta", "2.5.1-rc1"},
    {"2.5.1-rc1", "2.5.1-rc2"},
    {"2.5.1-rc9", "2.5.1-rc10"},
    {"2.5.1-rc", "2.5.1-rc.1"},
    {"2.5.1-RC1", "2.5.1-rc2"},
    {"2.5", "2.5b"},
    {"2.5a", "2.5B"},
    {"1.0-rc1", "1.0.1-alpha"},
    {"", "0"},
    {"", "1.0-rc1"},
    {"99999999999999999999999.1", "99999999999999999999999.2"},
};

// In the last pair ReadNumber caps both long numbers at the same value, so the parts after the
// dot, 1 and 2, decide.
TEST(CompareVersions, OlderBeforeNewer)
{
    for (const VersionCase& c : Ordered) {
        EXPECT_LT(CompareVersions(Str(c.older), Str(c.newer)), 0) << c.older << " against " << c.newer;
        EXPECT_GT(CompareVersions(Str(c.newer), Str(c.older)), 0) << c.newer << " against " << c.older;
    }
}

// Two spellings of one release per row; older and newer are just the first and second argument
// here.
const VersionCase Same[] = {
    {"1.0", "1.0"},
    {"1", "1.0.0"},
    {"1.0", "1.00"},
    {"2.5.1", "2.5.1+build7"},
    {"2.5.1-rc1", "2.5.1-RC1+7"},
    {"2.5b", "2.5B"},
    {"", ""},
};

TEST(CompareVersions, SameRelease)
{
    for (const VersionCase& c : Same) {
        EXPECT_EQ(0, CompareVersions(Str(c.older), Str(c.newer))) << c.older << " against " << c.newer;
        EXPECT_EQ(0, CompareVersions(Str(c.newer), Str(c.older))) << c.newer << " against " << c.older;
    }
}

}  // namespace
