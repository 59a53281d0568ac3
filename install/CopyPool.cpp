#include "install/CopyPool.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <condition_variable>
#include <mutex>
#endif

// The lock and its two conditions. On Windows the system's slim
// reader/writer lock and condition variables, which wait without a request
// to the Wine server (the C library's mutex is a kernel object there, a
// request for every wait and every wake).
struct CopyPool::Sync {
#if defined(_WIN32)
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE work = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE done = CONDITION_VARIABLE_INIT;

    void Lock() { AcquireSRWLockExclusive(&lock); }
    void Unlock() { ReleaseSRWLockExclusive(&lock); }
    // Waits for a wake or until ms have passed (forever for -1).
    void WaitWork() { SleepConditionVariableSRW(&work, &lock, INFINITE, 0); }
    void WaitDone(int ms) { SleepConditionVariableSRW(&done, &lock, ms < 0 ? INFINITE : DWORD(ms), 0); }
    void WakeWork() { WakeAllConditionVariable(&work); }
    void WakeDone() { WakeAllConditionVariable(&done); }
#else
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;

    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }
    void WaitWork()
    {
        std::unique_lock<std::mutex> lock(mutex, std::adopt_lock);
        work.wait(lock);
        lock.release();
    }
    void WaitDone(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex, std::adopt_lock);
        if (ms < 0)
            done.wait(lock);
        else
            done.wait_for(lock, std::chrono::milliseconds(ms));
        lock.release();
    }
    void WakeWork() { work.notify_all(); }
    void WakeDone() { done.notify_all(); }
#endif
};

CopyPool::CopyPool(int workers, Work work) : work(std::move(work)), sync(new Sync)
{
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([this, i] { Serve(i); });
}

CopyPool::~CopyPool()
{
    Stop();
}

void CopyPool::Add(int job)
{
    sync->Lock();
    Job added;
    added.done.job = job;
    jobs.push_back(added);
    sync->Unlock();
    sync->WakeWork();
}

int CopyPool::Oldest() const
{
    // Only the adding thread changes given and the jobs' numbers.
    return given < jobs.size() ? jobs[given].done.job : -1;
}

bool CopyPool::Next(Done& done, int waitMs)
{
    sync->Lock();
    bool ready = false;
    if (given < jobs.size()) {
        if (!jobs[given].ran && waitMs != 0)
            sync->WaitDone(waitMs);
        // Read again: the wait may have ended early.
        ready = jobs[given].ran;
        if (ready)
            done = jobs[given++].done;
    }
    sync->Unlock();
    return ready;
}

std::vector<CopyPool::Done> CopyPool::Stop()
{
    sync->Lock();
    stopping = true;
    sync->Unlock();
    sync->WakeWork();
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    // Joined: nothing runs beside this thread any more.
    std::vector<Done> ran;
    for (size_t i = given; i < jobs.size(); ++i) {
        if (jobs[i].ran)
            ran.push_back(jobs[i].done);
    }
    given = jobs.size();
    return ran;
}

void CopyPool::Serve(int worker)
{
    sync->Lock();
    for (;;) {
        if (stopping)
            break;
        if (taken == jobs.size()) {
            sync->WaitWork();
            continue;
        }
        size_t mine = taken++;
        int job = jobs[mine].done.job;
        sync->Unlock();
        int outcome = work(job, worker);
        sync->Lock();
        jobs[mine].done.outcome = outcome;
        jobs[mine].ran = true;
        // Only the oldest outstanding job's end lets Next go on.
        if (mine == given)
            sync->WakeDone();
    }
    sync->Unlock();
}
