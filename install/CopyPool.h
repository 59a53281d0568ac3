#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Hands the copy stage's files to a few worker threads and gives their
// outcomes back in the order the files were added, so that the thread that
// adds them (the interface thread) meets every outcome, and asks every
// question, in the order of the files, whichever worker finished first.
//
// A job is a number the caller gives meaning to (a file of the plan); it
// runs as work(job, worker) on the first free worker, worker being 0 to
// workers - 1, one job at a time on each. Only the adding thread calls Add,
// Next, Outstanding, Oldest and Stop.
class CopyPool {
public:
    using Work = std::function<int(int job, int worker)>;

    struct Done {
        int job = -1;
        // What work returned.
        int outcome = 0;
    };

    CopyPool(int workers, Work work);
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;
    // Stops and joins the workers.
    ~CopyPool();

    void Add(int job);
    // Jobs added and not yet given back by Next.
    int Outstanding() const { return static_cast<int>(jobs.size() - given); }
    // The oldest outstanding job; -1 when there is none.
    int Oldest() const;
    // The oldest outstanding job, once it has run; false when there is none
    // or it has not run within waitMs (-1: as long as it takes).
    bool Next(Done& done, int waitMs);
    // No job that has not started starts any more; waits for the running
    // ones and joins the workers. Returns the outstanding jobs that ran, in order, with their outcomes: what the workers made after the
    // oldest outstanding job, for the caller's undo.
    std::vector<Done> Stop();

private:
    struct Job {
        Done done;
        bool ran = false;
    };
    struct Sync;

    void Serve(int worker);

    Work work;
    std::unique_ptr<Sync> sync;
    // Every job added; the workers read and write it under the lock only.
    std::vector<Job> jobs;
    // The next job Next gives back, and the first one no worker has taken.
    size_t given = 0;
    size_t taken = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};
