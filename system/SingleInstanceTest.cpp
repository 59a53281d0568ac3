#include "system/SingleInstance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <ostream>
#include <thread>

void PrintTo(InstanceStart start, std::ostream* os)
{
    *os << (start == InstanceStart::Run ? "Run" : start == InstanceStart::HandedOver ? "HandedOver" : "Busy");
}

namespace {

// Long enough for any holder here to do what it does; the tests wait for
// states, and only a fault makes one of them use the whole of it.
constexpr DWORD WaitMs = 20000;

HWND PopUp(const char* title, int x)
{
    return CreateWindowExA(0, "STATIC", title, WS_POPUP | WS_VISIBLE, x, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
}

// Polls until done holds or WaitMs pass.
template <class Condition>
bool WaitUntil(Condition done)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= WaitMs)
            return false;
        Sleep(5);
    }
    return true;
}

// Whether a message sent to this thread waits to be taken: the queue is
// looked at without taking it.
bool SentMessageWaiting()
{
    return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
}

}  // namespace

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
    EXPECT_FALSE(InstanceLock::ActivateHolder(name, 0));
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    // Held, but no window published yet.
    EXPECT_FALSE(InstanceLock::ActivateHolder(name, 0));

    HWND holder = PopUp("holder", 0);
    HWND other = PopUp("other", 200);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    lock.Publish(holder);
    EXPECT_TRUE(InstanceLock::ActivateHolder(name, WaitMs));
    EXPECT_EQ(GetForegroundWindow(), holder);

    // Withdrawn, or gone: not brought forward.
    SetForegroundWindow(other);
    lock.Publish(nullptr);
    EXPECT_FALSE(InstanceLock::ActivateHolder(name, WaitMs));
    EXPECT_EQ(GetForegroundWindow(), other);
    lock.Publish(holder);
    DestroyWindow(holder);
    EXPECT_FALSE(InstanceLock::ActivateHolder(name, WaitMs));
    DestroyWindow(other);
}

// The holders below run on threads of their own, each with its window, as
// another process would; the second one asks from the test's thread.

namespace {

// A holder that takes the lock, shows and publishes its window once let go
// (at once unless told to wait), and waits for the user in it until it is
// stopped.
class WorkingHolder {
public:
    WorkingHolder(const Str& name, bool waitForGo) : go(!waitForGo), thread([this, name] { Run(name); }) {}
    ~WorkingHolder()
    {
        LetGo();
        WaitUntil([&] { return threadId.load() != 0 || done.load(); });
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        thread.join();
    }

    bool WaitTaken() { return WaitUntil([&] { return threadId.load() != 0; }); }
    bool WaitPublished() { return WaitUntil([&] { return window.load() != nullptr; }); }
    void LetGo() { go = true; }
    HWND Window() const { return window; }

private:
    void Run(const Str& name)
    {
        InstanceLock lock;
        if (lock.Acquire(name)) {
            // The queue exists before the id is given out for its quit.
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            threadId = GetCurrentThreadId();
            WaitUntil([&] { return go.load(); });
            HWND shown = PopUp("working", 0);
            lock.Publish(shown);
            window = shown;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
            DestroyWindow(shown);
        }
        done = true;
    }

    std::atomic<bool> go;
    std::atomic<bool> done{false};
    std::atomic<DWORD> threadId{0};
    std::atomic<HWND> window{nullptr};
    std::thread thread;
};

}  // namespace

TEST(InstanceLock, AHolderWaitingForTheUserInItsWindowGetsItBroughtForward)
{
    const Str name("Brenlo/KitTestWorking/");
    InstanceLock second;
    {
        WorkingHolder holder(name, false);
        ASSERT_TRUE(holder.WaitPublished());
        EXPECT_EQ(InstanceStart::HandedOver, second.AcquireOrHandOver(name, WaitMs));
        EXPECT_EQ(holder.Window(), GetForegroundWindow());
    }
    // Once the holder has gone, the lock is free again.
    EXPECT_EQ(InstanceStart::Run, second.AcquireOrHandOver(name, WaitMs));
}

TEST(InstanceLock, ASecondOneWaitsForAHolderThatIsEndingThenRuns)
{
    // The holder's work is done while a second one asks: it has not looked
    // at its messages since, so the second one's question waits. It
    // withdraws its window, destroys it and lets the lock go, without
    // answering in between; the second one then runs instead of handing
    // over to a window that is going away.
    const Str name("Brenlo/KitTestEnding/");
    std::atomic<bool> ready{false};
    std::atomic<bool> asked{false};
    std::thread holder([&] {
        InstanceLock lock;
        if (!lock.Acquire(name))
            return;
        HWND window = PopUp("ending", 0);
        lock.Publish(window);
        ready = true;
        asked = WaitUntil(SentMessageWaiting);
        lock.Publish(nullptr);
        DestroyWindow(window);
        lock.Release();
        // What is left for it to answer finds no window.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    });
    ASSERT_TRUE(WaitUntil([&] { return ready.load(); }));
    InstanceLock second;
    EXPECT_EQ(InstanceStart::Run, second.AcquireOrHandOver(name, WaitMs));
    holder.join();
    EXPECT_TRUE(asked) << "the second one never asked the holder";
}

TEST(InstanceLock, AHolderBetweenItsStartAndItsWindowIsWaitedFor)
{
    // Whenever the window comes, before or while the second one looks,
    // the second one hands over to it.
    const Str name("Brenlo/KitTestStarting/");
    WorkingHolder holder(name, true);
    ASSERT_TRUE(holder.WaitTaken());
    holder.LetGo();
    InstanceLock second;
    EXPECT_EQ(InstanceStart::HandedOver, second.AcquireOrHandOver(name, WaitMs));
    EXPECT_NE(nullptr, holder.Window());
}

TEST(InstanceLock, AHolderThatShowsNoWindowWithinTheWaitKeepsTheLock)
{
    const Str name("Brenlo/KitTestSilent/");
    InstanceLock holder;
    ASSERT_TRUE(holder.Acquire(name));
    InstanceLock second;
    EXPECT_EQ(InstanceStart::Busy, second.AcquireOrHandOver(name, 200));
    InstanceLock third;
    EXPECT_FALSE(third.Acquire(name));
}
