/*
 * Checks the embedded pictures first as stored bytes and then through the system that has to show
 * them. Bitmap headers and AVI chunks are read straight from the resources, while icons go through
 * LoadImageA and the animation through a real animation control. ReadAvi boils the AVI file down
 * to a summary, whose counted chunks the test compares with the numbers declared in the file's own
 * header.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "setup/resources/Resource.h"
#include "streams/ResourceStream.h"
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
    // The locked pointer leads into the loaded module and needs no release; the vector returned is
    // a copy.
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(self, found)));
    return std::vector<unsigned char>(data, data + SizeofResource(self, found));
}

// Bytes of a resource with a type name, read as Setup reads them.
std::vector<unsigned char> NamedResourceBytes(const char* type, int id)
{
    ResourceStream stream(type, id);
    std::vector<unsigned char> bytes(static_cast<size_t>(stream.Length()));
    // A failed open and a length of zero both end as an empty vector, which ReadAvi turns down for
    // being shorter than 12 bytes.
    if (!stream.OpenRead() || bytes.empty())
        return {};
    stream.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// The last parameter carries the address of the caller's vector. Resources named by a string are
// skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK CollectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<int>*>(ids)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

unsigned Le32(const unsigned char* p)
{
    // The top byte is made unsigned before its shift, as 0x80 or more shifted by 24 would not fit
    // an int. The bytes 10 01 00 00 (hex) give 0x110, which is 272.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
}

bool FourCc(const unsigned char* p, const char* code)
{
    return std::memcmp(p, code, 4) == 0;
}

// What an AVI file holds, read from its chunks.
struct AviSummary {
    bool riff = false;
    unsigned headerFrames = 0;
    unsigned headerStreams = 0;
    int videoStreams = 0;
    int otherStreams = 0;
    std::string handler;
    // Starts at a value other than BI_RGB, which is 0, so a file without a format chunk cannot
    // pass for an uncompressed one.
    unsigned compression = 0xFFFFFFFF;
    unsigned bitCount = 0;
    int frameChunks = 0;
    int indexEntries = 0;
};

// Each chunk is a four-character code, a little-endian length and a body. A LIST is walked
// recursively past its four-byte type into the same summary, so the counts add up over all levels.
void WalkChunks(const unsigned char* p, size_t size, AviSummary& avi)
{
    size_t at = 0;
    while (at + 8 <= size) {
        const unsigned char* chunk = p + at;
        unsigned length = Le32(chunk + 4);
        // The loop condition guarantees 8 bytes from here on, so the subtraction cannot wrap. A
        // chunk that claims more than is left ends the walk of this level, and what was counted
        // before it stays.
        if (length > size - at - 8)
            return;
        const unsigned char* body = chunk + 8;
        if (FourCc(chunk, "LIST") && length >= 4) {
            WalkChunks(body + 4, length - 4, avi);
        } else if (FourCc(chunk, "avih") && length >= 56) {
            avi.headerFrames = Le32(body + 16);
            avi.headerStreams = Le32(body + 24);
        } else if (FourCc(chunk, "strh") && length >= 8) {
            if (FourCc(body, "vids"))
                ++avi.videoStreams;
            else
                ++avi.otherStreams;
            // The handler code follows the stream type; with several streams the last one's is
            // kept.
            avi.handler.assign(reinterpret_cast<const char*>(body + 4), 4);
        } else if (FourCc(chunk, "strf") && length >= 40) {
            // The format of a video stream is a BITMAPINFOHEADER of at least 40 bytes, with
            // biBitCount at offset 14 and biCompression at 16.
            avi.bitCount = body[14] | body[15] << 8;
            avi.compression = Le32(body + 16);
        } else if (FourCc(chunk, "00db") || FourCc(chunk, "00dc")) {
            ++avi.frameChunks;
        } else if (FourCc(chunk, "idx1")) {
            // An index entry takes 16 bytes, so a body of 160 bytes counts as 10 entries.
            avi.indexEntries = static_cast<int>(length / 16);
        }
        // Chunks start at even offsets, and the padding byte is not part of the length: a length
        // of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
}

AviSummary ReadAvi(const std::vector<unsigned char>& bytes)
{
    AviSummary avi;
    // The 12 bytes are "RIFF", the file's length and the form type "AVI "; the chunks start right
    // after them. The stored length is not checked.
    if (bytes.size() < 12 || !FourCc(bytes.data(), "RIFF") || !FourCc(bytes.data() + 8, "AVI "))
        return avi;
    avi.riff = true;
    WalkChunks(bytes.data() + 12, bytes.size() - 12, avi);
    return avi;
}

}

TEST(Pictures, BitmapsHaveTheirSizesAndDepths)
{
    struct Case {
        int id;
        int width, height, bits;
    };
    const Case cases[] = {
        {IDB_BANNER, 347, 91, 8},
        {IDB_SIDE_PICTURE, 265, 614, 8},
        {IDB_SPLASH, 306, 230, 24},
        {IDB_STRIP, 60, 206, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A bitmap resource is the file without its 14-byte file header.
        std::vector<unsigned char> bytes = ResourceBytes(MAKEINTRESOURCEA(2), c.id);
        ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER info;
        // Copied out because the byte vector is not a BITMAPINFOHEADER object to be read in place.
        std::memcpy(&info, bytes.data(), sizeof info);
        EXPECT_EQ(c.width, info.biWidth);
        EXPECT_EQ(c.height, info.biHeight);
        EXPECT_EQ(c.bits, info.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), info.biCompression);
    }
}

TEST(Pictures, IconGroupsComeInTheOrderFileTypesCountIn)
{
    std::vector<int> ids;
    EnumResourceNamesA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(14), CollectId, reinterpret_cast<LONG_PTR>(&ids));
    // The comparison covers the order as well as the ids: an icon reference by index counts the
    // groups from zero, so index 2 means IDI_TYPE_SET.
    EXPECT_EQ((std::vector<int>{IDI_SETUP, IDI_UNINSTALL, IDI_TYPE_SET, IDI_TYPE_BLZ, IDI_TYPE_M3D, IDI_TYPE_PAL,
                                IDI_TYPE_ALZ}),
              ids);
    for (int id : ids) {
        SCOPED_TRACE(id);
        for (int size : {32, 16}) {
            HICON icon = static_cast<HICON>(
                LoadImageA(App::Instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(nullptr, icon);
            ICONINFO info = {};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP colour = {};
            GetObjectA(info.hbmColor, sizeof colour, &colour);
            EXPECT_EQ(size, colour.bmWidth);
            // GetIconInfo makes new bitmaps for the caller, who must delete both in addition to
            // destroying the icon.
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
}

TEST(Pictures, AnimationIsOnePlainVideoStreamWithMatchingFrameCount)
{
    AviSummary avi = ReadAvi(NamedResourceBytes("AVI", IDR_ANIMATION));
    ASSERT_TRUE(avi.riff);
    EXPECT_EQ(1u, avi.headerStreams);
    EXPECT_EQ(1, avi.videoStreams);
    EXPECT_EQ(0, avi.otherStreams);
    EXPECT_EQ("DIB ", avi.handler);
    EXPECT_EQ(static_cast<unsigned>(BI_RGB), avi.compression);
    EXPECT_EQ(8u, avi.bitCount);
    EXPECT_GT(avi.frameChunks, 1);
    // The frames found, the header's count and the index must all agree; a file cut short or with
    // a stale header would differ in one of them.
    EXPECT_EQ(static_cast<unsigned>(avi.frameChunks), avi.headerFrames);
    EXPECT_EQ(avi.frameChunks, avi.indexEntries);
}

TEST(Pictures, AnimationControlOpensAndPlaysTheAnimation)
{
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_ANIMATE_CLASS};
    // Registers the animation control's window class, without which CreateWindowExA below would
    // fail.
    ASSERT_TRUE(InitCommonControlsEx(&init));
    FrameWindow parent;
    ASSERT_TRUE(parent.Create("animation", WS_OVERLAPPEDWINDOW, 0, nullptr, 0, 0, 200, 200));
    HWND control = CreateWindowExA(0, ANIMATE_CLASSA, "", WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, 10, 10, 60, 60,
                                   parent.Handle(), nullptr, App::Instance(), nullptr);
    ASSERT_NE(nullptr, control);
    EXPECT_NE(0, SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(App::Instance()),
                              reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(IDR_ANIMATION))));
    // The count of -1 repeats the clip until it is stopped, and the range 0 to 0xFFFF runs from
    // the first frame to the last.
    EXPECT_NE(0, SendMessageA(control, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF)));
    // A missing animation is refused, so the check above can fail.
    EXPECT_EQ(0, SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(App::Instance()),
                              reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(4321))));
    DestroyWindow(control);
}
