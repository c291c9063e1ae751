#pragma once

#include "LookAheadBudget.h"
#include "LookAheadJob.h"
#include "LookAheadWatch.h"
#include "SearchKey.h"

#include "WalkRule.h"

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
    // Starts up to workers threads; those the system refuses (a process or thread limit) are
    // done without: with none, the replay does all the work itself.
    // rule: which folders are listed and which files scanned, asked by every thread.
    LookAheadPipeline(const QString &root, SharedWalkRule rule, const SearchKey &key, int workers);
    ~LookAheadPipeline();
    LookAheadPipeline(const LookAheadPipeline &) = delete;
    LookAheadPipeline &operator=(const LookAheadPipeline &) = delete;

    std::shared_ptr<LookAheadJob> root() const { return m_root; }
    const SearchKey &key() const { return m_key; }

    // Called every few milliseconds while the replay waits or works on a long file itself;
    // false gives up (the replay's caller is gone).
    void setIdle(std::function<bool()> idle) { m_idle = std::move(idle); }
    // Counts the runs of code that may have written files (LookAheadWatch::quiet); without it
    // every turn check reads the watch queue.
    void setHandlersRan(std::function<quint64()> handlersRan) { m_handlersRan = std::move(handlersRan); }
    // true once the search is to stop; read while the replay waits or works.
    void setStopRequested(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }

    // How the replay's waits end: with what was asked for; at a stop (nothing more to report
    // of this entry); or given up, when idle() gave up.
    enum class Wait { Ready, Stopped, Gone };

    // The replay's side.
    // Until the listing of job is done. Stopped at once on a stop: a stopped walk enters no
    // folder, so the listing would not be used.
    Wait waitListed(LookAheadJob &job);
    // At a folder's turn, after waitListed: the listing to walk. A listing made ahead of a
    // folder that changed since is made again now, and what was found ahead in it is dropped.
    std::shared_ptr<LookAheadJob> listedAtTurn(const std::shared_ptr<LookAheadJob> &job);
    // At a file's turn, before its first takeHits: a file that changed since a worker began on
    // it is scanned again now; job is then replaced by the replay's own scan of it.
    Wait scanAtTurn(std::shared_ptr<LookAheadJob> &job);
    // Moves the occurrences found so far into hits (at least one, unless the file is done).
    // done: the file has no occurrence left after these. A stop ends the file, but the next
    // occurrence still comes if it is found within StopGrace, as the walk on one thread
    // reports one more occurrence after a stop.
    Wait takeHits(LookAheadJob &job, HitBatch &hits, bool &done);
    // The replay is done with job; a worker still at it drops it.
    void release(LookAheadJob &job);
    // The replay is done with the folder of a listing (its files have had their turn).
    void leave(LookAheadJob &listing);
    // Hands the replay's last reference to a listing over to the worker that made it, to free.
    void discard(std::shared_ptr<LookAheadJob> job);
    // The walk is over: the workers leave what they are doing.
    void stop();

    // At the budget (LookAheadBudget) workers take no further job and leave running scans to
    // the replay.
    // A scan hands over what it found once it has this many occurrences or bytes (or when the
    // replay waits for it),
    static constexpr size_t DepositHits = 4096;
    static constexpr qint64 DepositBytes = 1024 * 1024;
    // and is parked, left for the replay to go on with, when this many wait untaken.
    static constexpr size_t ParkHits = 16384;
    // Jobs a worker takes from the queue at once, to keep the queue's lock cool.
    static constexpr int JobsPerTake = 8;
    // Files found and waiting to be scanned, beyond which no further folder is listed ahead.
    static constexpr size_t MaxQueuedScans = 16384;
    static constexpr size_t DiscardBatch = 64;
    // How long after a stop the replay still looks for the one more occurrence of a file.
    static constexpr std::chrono::milliseconds StopGrace{40};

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
    bool listingAllowed() const;
    bool hasWork() const;
    // Takes jobs earliest in the walk for a worker, up to JobsPerTake; hasWork() must hold.
    void takeEarliest(std::vector<std::shared_ptr<LookAheadJob>> &taken);
    // Puts taken jobs from index from on, not begun, back in the queues.
    void putBack(std::vector<std::shared_ptr<LookAheadJob>> &taken, size_t from);
    // Lists job's folder; an entry the rule refuses gets no job (it is reported, not walked).
    void list(LookAheadJob &job, int worker);
    void scan(LookAheadJob &job, const SearchKey &key);
    // The replay's own scan of job, up to its next occurrences.
    Wait scanHere(LookAheadJob &job, HitBatch &hits, bool &done);
    // Takes the scanner's and found's bytes into the job's charge.
    void rechargeScan(LookAheadJob &job, const HitBatch &found);
    void deposit(LookAheadJob &job, HitBatch &found);
    void publishDone(LookAheadJob &job, bool ahead);
    void notifyIfAwaited(LookAheadJob &job);
    void budgetFreed();
    // Releases a listing and everything found ahead below it.
    void releaseTree(LookAheadJob &listing);
    bool workersStarted() const { return !m_workers.empty(); }
    // Waits at most a while for job to change; after a whole idle slice the idle work runs.
    // Stopped when a stop was requested (grace: and StopGrace has passed since it was seen).
    Wait waitFor(LookAheadJob &job, std::unique_lock<std::mutex> &lock, std::chrono::microseconds at_most,
                 bool grace);
    bool idleNow();
    bool folderQuiet(int watch);
    // Publishes what a scan's file was when its scan began.
    void noteIdentity(LookAheadJob &job, const LookAheadIdentity &identity);
    bool stopRequested() const { return m_stopRequested && m_stopRequested(); }
    // The stop requested, and StopGrace passed since the replay first saw it.
    bool stopDue();

    const SharedWalkRule m_rule;
    const qsizetype m_rootLength; // of the root's path with its separator
    const SearchKey m_key;
    std::shared_ptr<LookAheadJob> m_root;
    std::function<bool()> m_idle;
    std::function<quint64()> m_handlersRan;
    quint64 m_quietChecks = 0; // stands in for handlersRan without it: every check reads the queue
    std::function<bool()> m_stopRequested;
    std::chrono::steady_clock::time_point m_stopSeen{}; // the replay's: when this look first saw the stop

    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_jobChanged;
    using Queue = std::priority_queue<std::shared_ptr<LookAheadJob>, std::vector<std::shared_ptr<LookAheadJob>>, Later>;
    Queue m_listQueue;
    std::priority_queue<std::shared_ptr<ScanRun>, std::vector<std::shared_ptr<ScanRun>>, RunLater> m_scanRuns;
    size_t m_queuedScans = 0;
    LookAheadBudget m_budget;
    LookAheadWatch m_watch;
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
