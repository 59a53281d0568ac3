/*
 * Checks the GDI owners, bitmap drawing and the choice of scaled pictures against real GDI objects
 * and resources. Inner blocks end the owners' lifetimes, so that the effect of their destructors
 * can be tested right after. The picture tests rely on the ids in win/GdiTest.h and on which
 * scales are embedded under them.
 */
#include "win/Gdi.h"

#include <gtest/gtest.h>

#include "tests/support/Dib.h"
#include "win/GdiTest.h"

TEST(GdiObject, DeletesItsObjectAndMovesOwnership)
{
    HBRUSH raw = CreateSolidBrush(RGB(1, 2, 3));
    // GetObjectType returns 0 for a handle that is no longer valid, which makes it the probe for
    // deletion throughout this test.
    ASSERT_NE(0u, GetObjectType(raw));
    {
        Brush first(raw);
        Brush second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(raw, second.Get());
        Brush third;
        third = std::move(second);
        EXPECT_EQ(raw, third.Get());
        // Both moves have emptied their sources, and neither may have deleted the brush on the
        // way.
        EXPECT_NE(0u, GetObjectType(raw));
    }
    // Only third still held the brush at the end of the block, so its destructor deleted it.
    EXPECT_EQ(0u, GetObjectType(raw));

    HBRUSH kept = CreateSolidBrush(RGB(4, 5, 6));
    {
        Brush owner(kept);
        EXPECT_EQ(kept, owner.Release());
    }
    // Release gave up ownership, so the brush outlives its former owner and has to be deleted by
    // hand.
    EXPECT_NE(0u, GetObjectType(kept));
    DeleteObject(kept);
}

TEST(SelectedObject, PutsThePreviousObjectBack)
{
    MemoryDC dc(nullptr);
    ASSERT_TRUE(dc);
    HGDIOBJ before = GetCurrentObject(dc.Get(), OBJ_BRUSH);
    // Declared outside the block, so the brush is deselected before it is deleted.
    Brush brush(CreateSolidBrush(RGB(9, 9, 9)));
    {
        SelectedObject selected(dc.Get(), brush.Get());
        EXPECT_EQ(brush.Get(), GetCurrentObject(dc.Get(), OBJ_BRUSH));
    }
    EXPECT_EQ(before, GetCurrentObject(dc.Get(), OBJ_BRUSH));
}

TEST(DrawBitmap, OrsThePictureIntoTheTarget)
{
    Dib target(4, 3, RGB(0x00, 0x10, 0x80));
    Dib picture(3, 1, RGB(0, 0, 0));
    picture.Set(1, 0, RGB(0xFF, 0xFF, 0xFF));
    picture.Set(2, 0, RGB(0x40, 0x01, 0x01));

    MemoryDC dc(nullptr);
    // Declared after target and dc, so it is destroyed first and the bitmap is out of the DC
    // before either goes.
    SelectedObject selected(dc.Get(), target.bitmap.Get());
    ASSERT_TRUE(DrawBitmap(dc.Get(), picture.bitmap.Get(), 1, 1, SRCPAINT));
    // GDI may batch drawing calls; flushing completes them before the pixels are read.
    GdiFlush();

    struct Case {
        int x, y;
        COLORREF expected;
    };
    // The 3 x 1 picture at (1, 1) covers x 1 to 3 of row 1. At (3, 1) SRCPAINT ORs each channel:
    // 0x00 | 0x40 = 0x40, 0x10 | 0x01 = 0x11, 0x80 | 0x01 = 0x81.
    const Case cases[] = {
        {0, 1, RGB(0x00, 0x10, 0x80)},  // left of the picture
        {1, 1, RGB(0x00, 0x10, 0x80)},  // black picture pixel: target shows
        {2, 1, RGB(0xFF, 0xFF, 0xFF)},  // white stays white
        {3, 1, RGB(0x40, 0x11, 0x81)},  // bits combined
        {2, 0, RGB(0x00, 0x10, 0x80)},  // above
        {2, 2, RGB(0x00, 0x10, 0x80)},  // below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(c.expected, target.At(c.x, c.y));
    }
}

TEST(DrawBitmap, NoBitmapDrawsNothing)
{
    Dib target(2, 2, RGB(1, 2, 3));
    MemoryDC dc(nullptr);
    SelectedObject selected(dc.Get(), target.bitmap.Get());
    EXPECT_FALSE(DrawBitmap(dc.Get(), nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(RGB(1, 2, 3), target.At(0, 0));
    EXPECT_EQ(0, BitmapSize(nullptr).cx);
}

TEST(LoadBitmapResource, MissingIdGivesNoBitmap)
{
    // With no scale embedded, the lookup falls back to the plain id, whose load then fails at
    // either DPI.
    EXPECT_FALSE(LoadBitmapResource(4321));
    EXPECT_FALSE(LoadBitmapResource(4321, 192));
}

TEST(ScaledResourceId, PicksTheNearestEmbeddedScaleAtOrAboveElseTheLargest)
{
    struct Case {
        int id;
        const char* type;
        int dpi;
        int expected;
    };
    // IDP_TEST_THREE has scale indices 0, 2 and 4, IDP_TEST_TWO has 1 and 3. For the latter, 121
    // dpi is past 125 % (12000 < 12100) and 150 % is absent, so 175 % is chosen; at 192 dpi
    // nothing is large enough and the downward search returns 175 % again.
    const Case cases[] = {
        {IDP_TEST_THREE, "PICT", 96, IDP_TEST_THREE},
        {IDP_TEST_THREE, "PICT", 72, IDP_TEST_THREE},       // below 100 %: the smallest
        {IDP_TEST_THREE, "PICT", 0, IDP_TEST_THREE},        // unknown: 96
        {IDP_TEST_THREE, "PICT", 97, IDP_TEST_THREE_150},   // just above 100 %, no 125 %
        {IDP_TEST_THREE, "PICT", 120, IDP_TEST_THREE_150},
        {IDP_TEST_THREE, "PICT", 144, IDP_TEST_THREE_150},  // exactly 150 %
        {IDP_TEST_THREE, "PICT", 145, IDP_TEST_THREE_200},
        {IDP_TEST_THREE, "PICT", 168, IDP_TEST_THREE_200},
        {IDP_TEST_THREE, "PICT", 192, IDP_TEST_THREE_200},
        {IDP_TEST_THREE, "PICT", 288, IDP_TEST_THREE_200},  // above 200 %: the largest
        {IDP_TEST_TWO, "PICT", 96, IDP_TEST_TWO_125},       // no 100 % drawing
        {IDP_TEST_TWO, "PICT", 121, IDP_TEST_TWO_175},
        {IDP_TEST_TWO, "PICT", 168, IDP_TEST_TWO_175},
        {IDP_TEST_TWO, "PICT", 192, IDP_TEST_TWO_175},
        {IDP_TEST_THREE, "OTHR", 192, IDP_TEST_THREE},      // none of that type
        {IDP_TEST_NONE, "PICT", 144, IDP_TEST_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.type << " at " << c.dpi);
        EXPECT_EQ(c.expected, ScaledResourceId(c.id, c.type, c.dpi));
    }
}
