#pragma once

#include "LookAheadJob.h"
#include "SearchKey.h"

#include "CWildCard.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

// Worker threads that list folders and scan matching files ahead of the replay, earliest in
// walk order first, within a budget of results held (jobs and bytes), so that a search never
// holds more than that however large the tree or its files. The replay (on the thread that
// runs the search) takes the results in walk order; whatever it needs that no worker has
// started it does itself, so it never waits for a worker that waits for it.
class LookAheadPipeline
{
public:
    LookAheadPipeline(const QString &root, const QString &wildCard, const SearchKey &key, int workers);
    ~LookAheadPipeline();
    LookAheadPipeline(const LookAheadPipeline &) = delete;
    LookAheadPipeline &operator=(const LookAheadPipeline &) = delete;

    std::shared_ptr<LookAheadJob> root() const { return m_root; }
    const SearchKey &key() const { return m_key; }

    // Called every few milliseconds while the replay waits or works on a long file itself;
    // false gives up (the replay's caller is gone).
    void setIdle(std::function<bool()> idle) { m_idle = std::move(idle); }

    // The replay's side. Each returns false when idle() gave up.
    // Until the listing of job is done.
    bool waitListed(LookAheadJob &job);
    // Moves the occurrences found so far into hits (at least one, unless the file is done).
    // done: the file has no occurrence left after these.
    bool takeHits(LookAheadJob &job, HitBatch &hits, bool &done);
    // The replay is done with job; a worker still at it drops it.
    void release(LookAheadJob &job);
    // Hands the replay's last reference to a listing over to the worker that made it, to free.
    void discard(std::shared_ptr<LookAheadJob> job);

    static constexpr qint64 MaxBytesAhead = 64 * 1024 * 1024;
    static constexpr int MaxJobsAhead = 8192;
    // A scan hands over what it found once it has this many (or when the replay waits for it),
    static constexpr size_t DepositHits = 4096;
    // and is parked, left for the replay to go on with, when this many wait untaken.
    static constexpr size_t ParkHits = 16384;
    // Jobs a worker takes from the queue at once, to keep the queue's lock cool.
    static constexpr int JobsPerTake = 8;
    // Files found and waiting to be scanned, beyond which no further folder is listed ahead.
    static constexpr size_t MaxQueuedScans = 16384;
    static constexpr size_t DiscardBatch = 64;

private:
    static bool later(const LookAheadJob::Key &a, const LookAheadJob::Key &b)
    {
        return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
    }
    struct Later
    {
        bool operator()(const std::shared_ptr<LookAheadJob> &a, const std::shared_ptr<LookAheadJob> &b) const
        {
            return later(a->key, b->key);
        }
    };
    // The matching files of one listing, in walk order, with how far the workers have taken
    // them: one queue entry for them all, so that taking a file costs no heap operation.
    struct ScanRun
    {
        std::vector<std::shared_ptr<LookAheadJob>> jobs;
        size_t next = 0;
        const LookAheadJob::Key &key() const { return jobs[next]->key; }
    };
    struct RunLater
    {
        bool operator()(const std::shared_ptr<ScanRun> &a, const std::shared_ptr<ScanRun> &b) const
        {
            return later(a->key(), b->key());
        }
    };

    void work(int worker);
    bool overBudget() const;
    bool listingAllowed() const;
    bool hasWork() const;
    // Takes jobs earliest in the walk for a worker, up to JobsPerTake; hasWork() must hold.
    void takeEarliest(std::vector<std::shared_ptr<LookAheadJob>> &taken);
    void list(LookAheadJob &job, CWildCard &matcher, int worker);
    void scan(LookAheadJob &job, const SearchKey &key);
    void deposit(LookAheadJob &job, HitBatch &found);
    void publishDone(LookAheadJob &job, bool ahead);
    void countAhead(LookAheadJob &job, bool ahead);
    void dropCharge(LookAheadJob &job, qint64 bytes);
    void budgetFreed();
    // Waits at most a while for job to change; after a whole idle slice the idle work runs.
    // false when idle() gave up.
    bool waitFor(LookAheadJob &job, std::unique_lock<std::mutex> &lock, std::chrono::microseconds at_most);
    bool idleNow();

    const QString m_wildCard;
    const SearchKey m_key;
    std::shared_ptr<LookAheadJob> m_root;
    std::function<bool()> m_idle;
    CWildCard m_replayMatcher; // for listings the replay makes itself

    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_jobChanged;
    using Queue = std::priority_queue<std::shared_ptr<LookAheadJob>, std::vector<std::shared_ptr<LookAheadJob>>, Later>;
    Queue m_listQueue;
    std::priority_queue<std::shared_ptr<ScanRun>, std::vector<std::shared_ptr<ScanRun>>, RunLater> m_scanRuns;
    size_t m_queuedScans = 0;
    std::atomic<qint64> m_bytesAhead = 0;
    std::atomic<int> m_jobsAhead = 0;
    int m_idleWorkers = 0;
    bool m_stopping = false;
    std::atomic<bool> m_throttled = false; // workers wait until half the budget is free
    std::atomic<bool> m_stopFlag = false;
    std::atomic<LookAheadJob *> m_awaited = nullptr;
    // Listings the replay is done with, for the worker that made them to free: freeing into
    // another thread's malloc arena takes that arena's lock, against the thread allocating.
    using Garbage = std::vector<std::shared_ptr<LookAheadJob>>;
    std::vector<Garbage> m_discarded; // per worker, the replay's, not yet handed over
    std::vector<Garbage> m_garbage;   // per worker, handed over
    std::vector<std::thread> m_workers;
};
