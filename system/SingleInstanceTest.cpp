#include "system/SingleInstance.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(InstanceLock, OneHolderAtATimePerProduct)
{
    const Str name("Brenlo/KitTest/");
    InstanceLock first;
    InstanceLock second;
    InstanceLock otherProduct;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_TRUE(otherProduct.Acquire(Str("Brenlo/KitTestOther/")));

    first.Release();
    EXPECT_TRUE(second.Acquire(name));
}

TEST(InstanceLock, TheHoldersWindowIsBroughtForward)
{
    const Str name("Brenlo/KitTestWindow/");
    EXPECT_FALSE(InstanceLock::ActivateHolder(name));
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    // Held, but no window published yet.
    EXPECT_FALSE(InstanceLock::ActivateHolder(name));

    HWND holder = CreateWindowExA(0, "STATIC", "holder", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    lock.Publish(holder);
    EXPECT_TRUE(InstanceLock::ActivateHolder(name));
    EXPECT_EQ(GetForegroundWindow(), holder);

    // A window that has gone is not brought forward.
    DestroyWindow(holder);
    EXPECT_FALSE(InstanceLock::ActivateHolder(name));
    DestroyWindow(other);
}
