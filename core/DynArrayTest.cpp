/*
 * Pins down the capacities DynArray picks under automatic and fixed growth, then checks that
 * elements survive being moved. The capacity tests use int; the later ones use Str, which owns
 * heap memory, so a slot lost or duplicated by the byte moves would show as wrong text or a double
 * free.
 */
#include "core/DynArray.h"

#include <gtest/gtest.h>

TEST(DynArray, AutomaticGrowthSteps)
{
    // Capacity after the n-th append.
    const struct {
        int append;
        int capacity;
    } steps[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 128}, {513, 1024}, {1024, 1024}, {1025, 2048}, {2049, 3072}};
    DynArray<int> a;
    EXPECT_EQ(0, a.Capacity());
    int appended = 0;
    for (const auto& step : steps) {
        // One array grows through all the steps, so the table must stay in ascending order of
        // append.
        while (appended < step.append)
            a.Append(appended++);
        EXPECT_EQ(step.capacity, a.Capacity()) << "after append " << step.append;
    }
    for (int i = 0; i < appended; ++i)
        ASSERT_EQ(i, a[i]);
}

TEST(DynArray, ReserveRoundsToTheGrowthRule)
{
    EXPECT_EQ(32, DynArray<int>::GrownCapacity(1));
    EXPECT_EQ(256, DynArray<int>::GrownCapacity(200));
    EXPECT_EQ(1024, DynArray<int>::GrownCapacity(1024));
    EXPECT_EQ(2048, DynArray<int>::GrownCapacity(1025));
    DynArray<int> a;
    a.Reserve(1025);
    EXPECT_EQ(2048, a.Capacity());
    // A smaller request leaves the storage as it is.
    a.Reserve(10);
    EXPECT_EQ(2048, a.Capacity());
}

TEST(DynArray, FixedGrowthAddsTheStep)
{
    DynArray<int> a;
    a.SetGrowBy(10);
    // From capacity 0 the step is added until the request fits: 10, 20, 30.
    a.Reserve(25);
    EXPECT_EQ(30, a.Capacity());
}

TEST(DynArray, InsertAtFrontMovesOwningElements)
{
    DynArray<Str> a;
    a.Append(Str("one"));
    a.Append(Str("two"));
    a.Append(Str("three"));
    a.InsertAt(0, Str("zero"));
    ASSERT_EQ(4, a.Count());
    EXPECT_STREQ("zero", a[0].CStr());
    EXPECT_STREQ("one", a[1].CStr());
    EXPECT_STREQ("two", a[2].CStr());
    EXPECT_STREQ("three", a[3].CStr());
}

TEST(DynArray, AppendingAnElementOfItselfAcrossAGrowth)
{
    DynArray<Str> a;
    // Fills the first 32 slots exactly, so the next append has to reallocate.
    for (int i = 0; i < 32; ++i)
        a.Append(Str(i));
    a.Append(a[0]);  // the reference would dangle if taken after the realloc
    EXPECT_STREQ("0", a[32].CStr());
}
