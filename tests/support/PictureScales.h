#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/App.h"
#include "win/Gdi.h"

// Checks of a program's pictures drawn at every scale, for the test
// programs that carry the program's resources.

// DPIs at, between and beyond the scales, each with the scale (in percent)
// whose picture the loader must pick: the nearest at or above, the largest
// above 200 %.
struct DpiPick {
    int dpi;
    int percent;
};
inline const DpiPick DpiPicks[] = {
    {72, 100}, {96, 100}, {97, 125}, {120, 125}, {121, 150}, {144, 150},
    {145, 175}, {168, 175}, {169, 200}, {192, 200}, {240, 200}, {288, 200},
};

// A length of a 96-dpi picture drawn at percent: rounded half up, as MulDiv
// rounds the layout that the picture must meet.
inline int ScaledLength(int length, int percent)
{
    return MulDiv(length, percent, 100);
}

// Bitmap id, width x height at 96 dpi, loads for every DPI of DpiPicks at
// the size of the scale picked, and every scale is embedded under its own id.
inline void ExpectBitmapAtEveryScale(int id, int width, int height)
{
    for (int k = 0; k < static_cast<int>(sizeof PictureScales / sizeof PictureScales[0]); ++k) {
        SCOPED_TRACE(testing::Message() << "scale " << PictureScales[k]);
        Bitmap picture(LoadBitmapA(App::Instance(), MAKEINTRESOURCEA(PICTURE_SCALE_ID(id, k))));
        SIZE size = BitmapSize(picture.Get());
        EXPECT_EQ(ScaledLength(width, PictureScales[k]), size.cx);
        EXPECT_EQ(ScaledLength(height, PictureScales[k]), size.cy);
    }
    for (const DpiPick& pick : DpiPicks) {
        SCOPED_TRACE(testing::Message() << pick.dpi << " dpi");
        SIZE size = BitmapSize(LoadBitmapResource(id, pick.dpi).Get());
        EXPECT_EQ(ScaledLength(width, pick.percent), size.cx);
        EXPECT_EQ(ScaledLength(height, pick.percent), size.cy);
    }
}

// The widths of the images in group icon id, as its directory lists them,
// ascending.
inline std::vector<int> IconGroupSizes(int id)
{
#pragma pack(push, 2)
    struct Entry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    HMODULE self = App::Instance();
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14));
    if (found == nullptr)
        return {};
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(self, found)));
    DWORD length = SizeofResource(self, found);
    if (data == nullptr || length < 6)
        return {};
    int count = data[4] | data[5] << 8;
    std::vector<int> sizes;
    for (int i = 0; i < count && 6 + (i + 1) * sizeof(Entry) <= length; ++i) {
        Entry entry;
        std::memcpy(&entry, data + 6 + i * sizeof(Entry), sizeof entry);
        sizes.push_back(entry.width == 0 ? 256 : entry.width);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// The icon sizes Windows asks for between 100 and 200 %.
inline const std::vector<int> IconSizes = {16, 20, 24, 32, 40, 48, 64};
