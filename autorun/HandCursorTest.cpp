#include "autorun/HandCursor.h"

#include <gtest/gtest.h>

#include <string>

#include "win/DllSearch.h"
#include "system/Paths.h"
#include "tests/support/TempDir.h"

namespace {

// Beside this test program: a library with cursor 106 (hot spot 7, 3)
// whose entry point marks the environment when it runs.
const char ProbeLibrary[] = "autorun_probe.dll";
const char ProbeMark[] = "KIT_PROBE_LIBRARY_RAN";
constexpr int ProbeCursor = 106;

std::string Beside(const char* name)
{
    Str dir;
    EXPECT_TRUE(ModuleDirectory(dir));
    return std::string(dir.CStr()) + "\\" + name;
}

bool ProbeRan()
{
    char value[8];
    return GetEnvironmentVariableA(ProbeMark, value, sizeof value) != 0;
}

}  // namespace

TEST(CopyProgramCursor, TakesTheCursorWithoutRunningTheFile)
{
    TempDir scratch;
    Str self;
    ASSERT_TRUE(ModuleFileName(self));
    struct Case {
        const char* name;
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {"missing file", scratch.File("winhlp32.exe"), false},
        {"program without that cursor", Beside(self.CStr()), false},
        {"library with the cursor", Beside(ProbeLibrary), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableA(ProbeMark, nullptr);
        HCURSOR cursor = CopyProgramCursor(c.path.c_str(), ProbeCursor);
        EXPECT_FALSE(ProbeRan());
        ASSERT_EQ(c.found, cursor != nullptr);
        if (cursor == nullptr)
            continue;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(cursor), &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(7u, info.xHotspot);
        EXPECT_EQ(3u, info.yHotspot);
        DeleteObject(info.hbmMask);
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        // The copy outlives the library, which is gone again.
        EXPECT_EQ(nullptr, GetModuleHandleA(ProbeLibrary));
        DestroyCursor(cursor);
    }
}

TEST(HandCursor, IsAHandNotTheArrowAndLoadedOnce)
{
    HCURSOR hand = HandCursor();
    ASSERT_NE(nullptr, hand);
    EXPECT_NE(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)), hand);
    EXPECT_EQ(hand, HandCursor());
}

TEST(RestrictDllSearch, NoLongerFindsALibraryBesideTheProgram)
{
    // Found by its bare name beside the program, as the system's default
    // search order has it.
    HMODULE before = LoadLibraryA(ProbeLibrary);
    ASSERT_NE(nullptr, before);
    FreeLibrary(before);
    ASSERT_EQ(nullptr, GetModuleHandleA(ProbeLibrary));

    ASSERT_TRUE(RestrictDllSearch());
    HMODULE after = LoadLibraryA(ProbeLibrary);
    EXPECT_EQ(nullptr, after);
    if (after != nullptr)
        FreeLibrary(after);

    // The system's own libraries still load by name.
    HMODULE system = LoadLibraryA("version.dll");
    EXPECT_NE(nullptr, system);
    if (system != nullptr)
        FreeLibrary(system);
    // And a library named by its full path still loads.
    HMODULE full = LoadLibraryA(Beside(ProbeLibrary).c_str());
    EXPECT_NE(nullptr, full);
    if (full != nullptr)
        FreeLibrary(full);
}
