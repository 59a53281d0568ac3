/*
 * Checks the bitmaps, icon groups and animation embedded in the running executable, at each
 * picture scale. Two readers copy a resource into a vector, one through the Win32 resource
 * functions and one through ResourceStream. The bitmap test reads the header straight from those
 * bytes, while the animation test hands them to ReadAvi, which checks the outer header and lets
 * WalkChunks fill an AviSummary. The index k ties the loops together: PictureScales[k] gives the
 * percentage and PICTURE_SCALE_ID the resource that goes with it. Other tests load the resources
 * through the system, which shows that they work as well as parse.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "setup/resources/Resource.h"
#include "streams/ResourceStream.h"
#include "tests/support/PictureScales.h"
#include "win/App.h"
#include "win/FrameWindow.h"

// Setup's pictures, icons and animation as the program carries them (this
// test program embeds the same resource script).

namespace {

// Bytes of a resource of a predefined type (bitmaps), which has a number
// instead of a type name.
std::vector<unsigned char> ResourceBytes(const char* type, int id)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), type);
    if (found == nullptr)
        return {};
    // Resource memory belongs to the module and is not freed; the caller gets its own copy.
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(self, found)));
    return std::vector<unsigned char>(data, data + SizeofResource(self, found));
}

// Bytes of a resource with a type name, read as Setup reads them.
std::vector<unsigned char> NamedResourceBytes(const char* type, int id)
{
    ResourceStream stream(type, id);
    std::vector<unsigned char> bytes(static_cast<size_t>(stream.Length()));
    // A resource that cannot be opened and an empty one both give an empty vector, which ReadAvi
    // reports as riff false.
    if (!stream.OpenRead() || bytes.empty())
        return {};
    stream.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Callback for EnumResourceNamesA: ids carries a pointer to the caller's vector, and returning
// TRUE keeps the enumeration going.
BOOL CALLBACK CollectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids)
{
    // A name may be a number stored in the pointer itself or a real string; strings are skipped,
    // since casting their address would give a meaningless id.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<int>*>(ids)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 44 + 256 = 300. The top byte is made unsigned
// before the shift, because 128 or more shifted by 24 does not fit an int. The caller makes sure
// that four bytes are there.
unsigned Le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
}

// Compares exactly four bytes without a terminator, so shorter codes need their trailing space, as
// in "AVI ".
bool FourCc(const unsigned char* p, const char* code)
{
    return std::memcmp(p, code, 4) == 0;
}

// What an AVI file holds, read from its chunks.
struct AviSummary {
    bool riff = false;
    // The header fields hold what the file claims; the counters further down hold what the walk
    // really finds, so that the test can compare them.
    unsigned headerFrames = 0;
    unsigned headerStreams = 0;
    unsigned width = 0;
    unsigned height = 0;
    int videoStreams = 0;
    int otherStreams = 0;
    std::string handler;
    // Starts at a value that is not BI_RGB, which is 0; otherwise a file without a format chunk
    // would pass as uncompressed.
    unsigned compression = 0xFFFFFFFF;
    unsigned bitCount = 0;
    int frameChunks = 0;
    int indexEntries = 0;
};

// Walks the chunks in size bytes at p and adds to avi, calling itself for nested lists. A chunk
// that claims more bytes than remain ends the walk at that level, and what was gathered so far
// stays.
void WalkChunks(const unsigned char* p, size_t size, AviSummary& avi)
{
    size_t at = 0;
    while (at + 8 <= size) {
        const unsigned char* chunk = p + at;
        unsigned length = Le32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping, and comparing this way avoids
        // adding an untested length to at. With 20 bytes left, a length of 13 exceeds the 12 after
        // the chunk header and stops the walk.
        if (length > size - at - 8)
            return;
        const unsigned char* body = chunk + 8;
        if (FourCc(chunk, "LIST") && length >= 4) {
            // A list body opens with a four-byte list type; the nested chunks follow it. The
            // length test above keeps length - 4 from wrapping.
            WalkChunks(body + 4, length - 4, avi);
        } else if (FourCc(chunk, "avih") && length >= 56) {
            avi.headerFrames = Le32(body + 16);
            avi.headerStreams = Le32(body + 24);
            avi.width = Le32(body + 32);
            avi.height = Le32(body + 36);
        } else if (FourCc(chunk, "strh") && length >= 8) {
            if (FourCc(body, "vids"))
                ++avi.videoStreams;
            else
                ++avi.otherStreams;
            // With several streams the last one's handler stays; the test expects exactly one.
            avi.handler.assign(reinterpret_cast<const char*>(body + 4), 4);
        } else if (FourCc(chunk, "strf") && length >= 40) {
            // For video the format chunk is a BITMAPINFOHEADER of at least 40 bytes, with the bit
            // count at offset 14 and the compression at 16.
            avi.bitCount = body[14] | body[15] << 8;
            avi.compression = Le32(body + 16);
        } else if (FourCc(chunk, "00db") || FourCc(chunk, "00dc")) {
            // Frames of stream 00 count whether they are tagged as uncompressed (db) or compressed
            // (dc).
            ++avi.frameChunks;
        } else if (FourCc(chunk, "idx1")) {
            // Each index entry takes 16 bytes.
            avi.indexEntries = static_cast<int>(length / 16);
        }
        // Chunks are padded to an even length, which the length field leaves out: a length of 5
        // advances 8 + 5 + 1 = 14 bytes. The padding may carry at one past size, which simply ends
        // the loop.
        at += 8 + length + (length & 1);
    }
}

AviSummary ReadAvi(const std::vector<unsigned char>& bytes)
{
    AviSummary avi;
    // The first 12 bytes are the RIFF tag, a size and the form type; the size field is not
    // checked.
    if (bytes.size() < 12 || !FourCc(bytes.data(), "RIFF") || !FourCc(bytes.data() + 8, "AVI "))
        return avi;
    avi.riff = true;
    WalkChunks(bytes.data() + 12, bytes.size() - 12, avi);
    return avi;
}

}

namespace {

struct BitmapCase {
    int id;
    int width, height, bits;
};
// The sizes at 96 dpi.
const BitmapCase Bitmaps[] = {
    {IDB_BANNER, 347, 91, 8},
    {IDB_SIDE_PICTURE, 265, 614, 8},
    {IDB_SPLASH, 306, 230, 24},
    {IDB_STRIP, 60, 206, 8},
};

constexpr int ScaleCount = static_cast<int>(sizeof PictureScales / sizeof PictureScales[0]);

}

TEST(Pictures, BitmapsHaveTheirSizesAndDepthsAtEveryScale)
{
    for (const BitmapCase& c : Bitmaps) {
        for (int k = 0; k < ScaleCount; ++k) {
            SCOPED_TRACE(testing::Message() << c.id << " at " << PictureScales[k] << " %");
            // A bitmap resource is the file without its 14-byte file header.
            std::vector<unsigned char> bytes = ResourceBytes(MAKEINTRESOURCEA(2), PICTURE_SCALE_ID(c.id, k));
            // Stops the test before the copy below would read past a missing or short resource.
            ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER info;
            std::memcpy(&info, bytes.data(), sizeof info);
            EXPECT_EQ(ScaledLength(c.width, PictureScales[k]), info.biWidth);
            // The height is compared with its sign, so a top-down bitmap, whose height is
            // negative, fails too.
            EXPECT_EQ(ScaledLength(c.height, PictureScales[k]), info.biHeight);
            EXPECT_EQ(c.bits, info.biBitCount);
            // The 8-bit pictures above 100 % are run-length encoded.
            DWORD compression = c.bits == 8 && k > 0 ? BI_RLE8 : BI_RGB;
            EXPECT_EQ(compression, info.biCompression);
        }
    }
}

TEST(Pictures, EachDpiLoadsTheNearestScaleAtOrAbove)
{
    for (const BitmapCase& c : Bitmaps) {
        SCOPED_TRACE(c.id);
        ExpectBitmapAtEveryScale(c.id, c.width, c.height);
    }
}

TEST(Pictures, IconGroupsComeInTheOrderFileTypesCountIn)
{
    std::vector<int> ids;
    EnumResourceNamesA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(14), CollectId, reinterpret_cast<LONG_PTR>(&ids));
    EXPECT_EQ((std::vector<int>{IDI_SETUP, IDI_UNINSTALL, IDI_TYPE_SET, IDI_TYPE_BLZ, IDI_TYPE_M3D, IDI_TYPE_PAL,
                                IDI_TYPE_ALZ}),
              ids);
    for (int id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(IconSizes, IconGroupSizes(id));
        for (int size : {32, 16}) {
            // Loaded without LR_SHARED, so each icon is this test's own and is destroyed below.
            HICON icon = static_cast<HICON>(
                LoadImageA(App::Instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(nullptr, icon);
            ICONINFO info = {};
            // GetIconInfo creates copies of both bitmaps, which must be deleted apart from the
            // icon.
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP colour = {};
            GetObjectA(info.hbmColor, sizeof colour, &colour);
            EXPECT_EQ(size, colour.bmWidth);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
}

TEST(Pictures, AnimationIsOnePlainVideoStreamWithMatchingFrameCountAtEveryScale)
{
    const int frames = ReadAvi(NamedResourceBytes("AVI", IDR_ANIMATION)).frameChunks;
    // Guards the comparisons below: without it, files with no frames at all would agree with each
    // other at zero.
    EXPECT_GT(frames, 1);
    for (int k = 0; k < ScaleCount; ++k) {
        SCOPED_TRACE(testing::Message() << PictureScales[k] << " %");
        AviSummary avi = ReadAvi(NamedResourceBytes("AVI", PICTURE_SCALE_ID(IDR_ANIMATION, k)));
        ASSERT_TRUE(avi.riff);
        EXPECT_EQ(static_cast<unsigned>(ScaledLength(48, PictureScales[k])), avi.width);
        EXPECT_EQ(avi.width, avi.height);
        EXPECT_EQ(1u, avi.headerStreams);
        EXPECT_EQ(1, avi.videoStreams);
        EXPECT_EQ(0, avi.otherStreams);
        EXPECT_EQ("DIB ", avi.handler);
        EXPECT_EQ(static_cast<unsigned>(BI_RGB), avi.compression);
        EXPECT_EQ(8u, avi.bitCount);
        EXPECT_EQ(frames, avi.frameChunks);
        // The header's claim, the frames found and the index entries must all give the same count.
        EXPECT_EQ(static_cast<unsigned>(avi.frameChunks), avi.headerFrames);
        EXPECT_EQ(avi.frameChunks, avi.indexEntries);
    }
    for (const DpiPick& pick : DpiPicks) {
        SCOPED_TRACE(testing::Message() << pick.dpi << " dpi");
        // Turns the expected percentage into its position in PictureScales, the index
        // PICTURE_SCALE_ID takes; the third entry gives 2.
        int k = static_cast<int>(std::find(std::begin(PictureScales), std::end(PictureScales), pick.percent) -
                                 std::begin(PictureScales));
        EXPECT_EQ(PICTURE_SCALE_ID(IDR_ANIMATION, k), ScaledResourceId(IDR_ANIMATION, "AVI", pick.dpi));
    }
}

TEST(Pictures, AnimationControlOpensAndPlaysTheAnimation)
{
    // Registers the animation window class, which must happen before the control is created.
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_ANIMATE_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    FrameWindow parent;
    ASSERT_TRUE(parent.Create("animation", WS_OVERLAPPEDWINDOW, 0, nullptr, 0, 0, 200, 200));
    HWND control = CreateWindowExA(0, ANIMATE_CLASSA, "", WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, 10, 10, 60, 60,
                                   parent.Handle(), nullptr, App::Instance(), nullptr);
    ASSERT_NE(nullptr, control);
    for (int k = 0; k < ScaleCount; ++k) {
        SCOPED_TRACE(testing::Message() << PictureScales[k] << " %");
        EXPECT_NE(0, SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(App::Instance()),
                                  reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(PICTURE_SCALE_ID(IDR_ANIMATION, k)))));
        // Repeats without end (-1) from frame 0 to the last one, which 0xFFFF stands for.
        EXPECT_NE(0, SendMessageA(control, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF)));
    }
    // A missing animation is refused, so the check above can fail.
    EXPECT_EQ(0, SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(App::Instance()),
                              reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(4321))));
    DestroyWindow(control);
}
