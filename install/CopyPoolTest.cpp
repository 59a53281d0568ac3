// The pool's scheduling with real threads: outcomes back in the order of
// the jobs whichever worker ends first, every job run once, on one worker
// at a time each, and a stop after which nothing starts. The sanitizer
// tier runs it under ThreadSanitizer.
#include "install/CopyPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Jobs of uneven length, so that later jobs often end before earlier ones.
void Spin(int job)
{
    if (job % 7 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

struct PoolCase {
    int workers;
    int jobs;
};

class CopyPoolOrder : public testing::TestWithParam<PoolCase> {};

TEST_P(CopyPoolOrder, GivesEveryOutcomeBackInTheOrderOfTheJobs)
{
    const PoolCase c = GetParam();
    std::vector<std::atomic<int>> runs(c.jobs);
    std::vector<std::atomic<int>> busy(c.workers);
    std::atomic<bool> overlapped{false};
    std::atomic<bool> badWorker{false};
    CopyPool pool(c.workers, [&](int job, int worker) {
        if (worker < 0 || worker >= c.workers) {
            badWorker = true;
            return -1;
        }
        if (busy[worker]++ != 0)
            overlapped = true;
        Spin(job);
        ++runs[job];
        --busy[worker];
        return job * 3 + 1;
    });
    // Added in rounds and taken back while the workers run, as the copy
    // stage does: a few at a time without waiting, the rest waited for.
    int next = 0;
    for (int job = 0; job < c.jobs; ++job) {
        pool.Add(job);
        CopyPool::Done done;
        while (pool.Next(done, 0)) {
            ASSERT_EQ(next, done.job);
            ASSERT_EQ(next * 3 + 1, done.outcome);
            ++next;
        }
    }
    while (next < c.jobs) {
        CopyPool::Done done;
        if (!pool.Next(done, 20))
            continue;
        ASSERT_EQ(next, done.job);
        ASSERT_EQ(next * 3 + 1, done.outcome);
        ++next;
    }
    EXPECT_EQ(0, pool.Outstanding());
    EXPECT_TRUE(pool.Stop().empty());
    for (int job = 0; job < c.jobs; ++job)
        EXPECT_EQ(1, runs[job].load()) << "job " << job;
    EXPECT_FALSE(overlapped) << "a worker ran two jobs at once";
    EXPECT_FALSE(badWorker);
}

const PoolCase poolCases[] = {{1, 50}, {2, 500}, {4, 500}, {8, 200}};

INSTANTIATE_TEST_SUITE_P(Workers, CopyPoolOrder, testing::ValuesIn(poolCases),
                         [](const testing::TestParamInfo<PoolCase>& info) {
                             return std::to_string(info.param.workers) + "Workers" +
                                    std::to_string(info.param.jobs) + "Jobs";
                         });

// A stop while workers run: the running jobs end and come back with what
// ran beyond the oldest outstanding job, in order; nothing runs after it.
TEST(CopyPool, AStopReturnsWhatRanAfterTheOldestAndRunsNothingMore)
{
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::vector<std::atomic<int>> ran(400);
    CopyPool pool(3, [&](int job, int) {
        ++started;
        // Job 0 holds its worker: the others run past it while it is the
        // oldest outstanding one.
        while (job == 0 && !release)
            std::this_thread::yield();
        ++ran[job];
        return job + 1000;
    });
    for (int job = 0; job < 400; ++job)
        pool.Add(job);
    for (int i = 0; i < 5000 && started < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(started.load(), 10);
    CopyPool::Done done;
    EXPECT_FALSE(pool.Next(done, 0));
    EXPECT_EQ(0, pool.Oldest());
    release = true;
    std::vector<CopyPool::Done> after = pool.Stop();
    int count = started.load();
    // Every job that started came back, job 0 first, and none else.
    ASSERT_EQ(static_cast<size_t>(count), after.size());
    int previous = -1;
    for (const CopyPool::Done& d : after) {
        EXPECT_GT(d.job, previous);
        EXPECT_EQ(d.job + 1000, d.outcome);
        EXPECT_EQ(1, ran[d.job].load());
        previous = d.job;
    }
    EXPECT_EQ(0, after.front().job);
    EXPECT_EQ(0, pool.Outstanding());
    EXPECT_FALSE(pool.Next(done, 0));
    // The workers are gone: nothing starts, however long one waits.
    for (int i = 0; i < 20; ++i)
        std::this_thread::yield();
    EXPECT_EQ(count, started.load());
    // Handed out in order: every job up to the last that ran, and none after.
    for (int job = 0; job < 400; ++job)
        EXPECT_EQ(job <= previous ? 1 : 0, ran[job].load()) << "job " << job;
}

// Next waits no longer than it is told for a job that has not ended.
TEST(CopyPool, NextWithoutWaitingLeavesARunningJobOutstanding)
{
    std::atomic<bool> release{false};
    CopyPool pool(2, [&](int job, int) {
        while (!release)
            std::this_thread::yield();
        return job;
    });
    pool.Add(7);
    CopyPool::Done done;
    EXPECT_FALSE(pool.Next(done, 0));
    EXPECT_FALSE(pool.Next(done, 5));
    EXPECT_EQ(1, pool.Outstanding());
    EXPECT_EQ(7, pool.Oldest());
    release = true;
    EXPECT_TRUE(pool.Next(done, -1));
    EXPECT_EQ(7, done.job);
    EXPECT_EQ(-1, pool.Oldest());
}

}  // namespace
