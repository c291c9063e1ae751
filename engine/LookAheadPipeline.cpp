#include "LookAheadPipeline.h"

#include "CFile.h"
#include "FolderListing.h"

#include <chrono>
#include <mutex>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How long the replay waits for a worker before it lets the idle work run.
constexpr auto idleSlice = std::chrono::milliseconds(5);
// How long a job the replay needs may stay in the queue before the replay does it itself:
// the workers are all busy (the job is the earliest, the next free one takes it), or held
// back by the budget, or the machine is busy with other work.
constexpr auto takeOverAfter = std::chrono::microseconds(200);

using State = LookAheadJob::State;
using Wait = LookAheadPipeline::Wait;


} // namespace

LookAheadPipeline::LookAheadPipeline(const QString &root, SharedWalkRule rule, const SearchKey &key, int workers)
    : m_rule(rule ? std::move(rule) : std::make_shared<const WalkRule>())
    , m_rootLength(FolderListing::withSeparatorLength(root))
    , m_key(key)
{
#if defined(__GLIBC__)
    // The workers allocate in malloc arenas of their own, which glibc grows a page at a time,
    // each step an mprotect under the process's memory-map lock that every page fault also
    // takes, and trims again as soon as a little is free; blocks from 128 KiB up it maps and
    // unmaps one by one, and every unmapping interrupts all the other threads' processors.
    // Growing in large steps, trimming late and mapping only really large blocks keeps the
    // search off that lock (address space only: untouched pages cost no memory).
    static std::once_flag tuned;
    std::call_once(tuned, [] {
        mallopt(M_TOP_PAD, 16 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    });
#endif
    m_root = std::make_shared<LookAheadJob>(LookAheadJob::Kind::List, root, LookAheadJob::Key{});
    m_listQueue.push(m_root);
    m_discarded.resize(size_t(workers));
    m_garbage.resize(size_t(workers));
    m_workers.reserve(size_t(workers));
    try {
        for (int k = 0; k < workers; ++k)
            m_workers.emplace_back([this, k] { work(k); BufferPool::releaseThreadCache(); });
    } catch (const std::system_error &) {
        // No further thread to be had (a process or thread limit): the search goes on with
        // those that started, and the replay does whatever they do not.
    }
}

LookAheadPipeline::~LookAheadPipeline()
{
    stop();
    for (std::thread &worker : m_workers)
        worker.join();
    m_discarded.clear(); // what is left goes here, after the search
    m_garbage.clear();
}

void LookAheadPipeline::stop()
{
    // What waits in the queues goes now; jobs a worker has taken go when it leaves them.
    Queue lists;
    std::priority_queue<std::shared_ptr<ScanRun>, std::vector<std::shared_ptr<ScanRun>>, RunLater> scans;
    std::vector<Garbage> garbage;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_stopFlag = true;
        std::swap(lists, m_listQueue);
        std::swap(scans, m_scanRuns);
        m_queuedScans = 0;
        garbage.swap(m_garbage);
        m_garbage.resize(garbage.size());
    }
    m_workAvailable.notify_all();
    m_discarded.clear();
    m_root.reset();
}

// Folders are listed ahead only while not too many files wait to be scanned: a listing turns
// into jobs, and jobs cost memory however far ahead of the replay they are.
bool LookAheadPipeline::listingAllowed() const
{
    return m_queuedScans < MaxQueuedScans;
}

bool LookAheadPipeline::hasWork() const
{
    return !m_scanRuns.empty() || (!m_listQueue.empty() && listingAllowed());
}

void LookAheadPipeline::takeEarliest(std::vector<std::shared_ptr<LookAheadJob>> &taken)
{
    auto takeIfPending = [&taken](std::shared_ptr<LookAheadJob> job) {
        if (job->state.load() != State::Pending || job->ownedByReplay || job->released)
            return false;
        job->state = State::Running;
        taken.push_back(std::move(job));
        return true;
    };
    while (hasWork() && int(taken.size()) < JobsPerTake) {
        const bool listFirst = !m_listQueue.empty() && listingAllowed()
            && (m_scanRuns.empty() || later(m_scanRuns.top()->key(), m_listQueue.top()->key));
        if (listFirst) {
            std::shared_ptr<LookAheadJob> job = m_listQueue.top();
            m_listQueue.pop();
            if (takeIfPending(std::move(job)))
                return; // a listing brings new, earlier work: take it up first
            continue;
        }
        // Files one after the other from the earliest listing's run.
        const std::shared_ptr<ScanRun> run = m_scanRuns.top();
        m_scanRuns.pop();
        while (run->next < run->jobs.size() && int(taken.size()) < JobsPerTake) {
            --m_queuedScans;
            takeIfPending(run->jobs[run->next++]);
        }
        if (run->next < run->jobs.size())
            m_scanRuns.push(run);
    }
}

void LookAheadPipeline::putBack(std::vector<std::shared_ptr<LookAheadJob>> &taken, size_t from)
{
    if (from >= taken.size())
        return;
    auto files = std::make_shared<ScanRun>();
    std::lock_guard lock(m_mutex);
    for (size_t k = from; k < taken.size(); ++k) {
        const std::shared_ptr<LookAheadJob> &job = taken[k];
        job->state = State::Pending; // the replay may take it over now
        if (job->kind == LookAheadJob::Kind::List) {
            m_listQueue.push(job);
        } else {
            files->jobs.push_back(job); // still in walk order
            ++m_queuedScans;
        }
        if (m_awaited.load() == job.get())
            m_jobChanged.notify_all();
    }
    if (!files->jobs.empty())
        m_scanRuns.push(std::move(files));
}

void LookAheadPipeline::work(int worker)
{
    // A key of this thread's own: every file's scanner copies it, and copies of one shared
    // key would count references to its strings from every thread at once. The matcher stays
    // the search's: compiled once, and counting for the search the lines it gave up.
    const SearchKey key = m_key.threadCopy();
    std::vector<std::shared_ptr<LookAheadJob>> taken;
    Garbage garbage;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_garbage[size_t(worker)].empty()) {
            garbage.swap(m_garbage[size_t(worker)]);
            lock.unlock();
            // The listing's entries go now, though its parent's entry still refers to it.
            for (const std::shared_ptr<LookAheadJob> &listing : garbage)
                std::vector<LookAheadJob::Child>().swap(listing->children);
            garbage.clear();
            lock.lock();
            continue;
        }
        if (m_budget.reached())
            m_throttled = true;
        if (m_throttled || !hasWork()) {
            ++m_idleWorkers;
            m_workAvailable.wait(lock);
            --m_idleWorkers;
            continue;
        }
        takeEarliest(taken);
        lock.unlock();
        m_watch.removeLeft();
        for (size_t k = 0; k < taken.size(); ++k) {
            if (m_stopFlag)
                break;
            // At the budget the rest waits in the queue (or for the replay).
            if (m_budget.reached()) {
                putBack(taken, k);
                break;
            }
            LookAheadJob &job = *taken[k];
            if (job.kind == LookAheadJob::Kind::List)
                list(job, worker);
            else
                scan(job, key);
        }
        taken.clear();
        lock.lock();
    }
}

void LookAheadPipeline::list(LookAheadJob &job, int worker)
{
    job.listedBy = worker;
    // Watched first, so that any change after the listing and the scans of its files shows.
    job.watch = m_watch.watch(job.path, job.key.isEmpty());
    job.identity = LookAheadIdentity::of(job.path, false);
    std::vector<CFile::Entry> entries;
    const bool ok = CFile::ListFolder(job.path, entries, job.key.isEmpty()); // the root may be a link
    // The folder's path relative to the root, as the rule takes it (the root's own is empty).
    const QString folder = job.key.isEmpty() ? QString() : FolderListing::withSeparator(job.path).mid(m_rootLength);
    std::vector<LookAheadJob::Child> children;
    children.reserve(entries.size());
    std::vector<std::shared_ptr<LookAheadJob>> folders;
    auto files = std::make_shared<ScanRun>();
    for (size_t k = 0; k < entries.size(); ++k) {
        // A folder of very many entries takes a while: a worker leaves it at a stop.
        if ((k & 1023) == 1023 && worker >= 0 && (m_stopFlag || job.released)) {
            job.listOk = false;
            publishDone(job, false);
            return;
        }
        CFile::Entry &entry = entries[k];
        LookAheadJob::Child child;
        child.name = std::move(entry.name); // not shared with this thread's copy: freed by the replay
        child.kind = entry.kind;
        if (entry.kind == CFile::Folder || entry.kind == CFile::File) {
            const bool wanted = entry.kind == CFile::Folder ? m_rule->enterFolder(folder, child.name)
                                                            : m_rule->takeFile(folder, child.name);
            if (wanted) {
                LookAheadJob::Key key = job.key;
                key.append(quint32(k));
                child.job = std::make_shared<LookAheadJob>(
                    entry.kind == CFile::Folder ? LookAheadJob::Kind::List : LookAheadJob::Kind::Scan,
                    CFile::EntryPath(job.path, child.name), std::move(key));
                child.job->watch = job.watch;
                child.job->listedNoLink = entry.knownNoLink;
                (entry.kind == CFile::Folder ? folders : files->jobs).push_back(child.job);
            }
        }
        children.push_back(std::move(child));
    }
    job.listOk = ok;
    job.children = std::move(children);
    m_budget.charge(job, qint64(job.children.size()) * 128);
    const size_t found = folders.size() + files->jobs.size();
    if (found > 0) {
        std::lock_guard lock(m_mutex);
        // A listing dropped meanwhile (its folder changed before its turn) brings no work; it
        // is Done under the lock, so that dropping it reaches whatever it queued.
        if (!job.released) {
            for (std::shared_ptr<LookAheadJob> &folder : folders)
                m_listQueue.push(std::move(folder));
            if (!files->jobs.empty()) {
                m_queuedScans += files->jobs.size();
                m_scanRuns.push(std::move(files));
            }
            // Each woken worker takes a batch of files.
            const size_t wake = folders.size() + (found - folders.size() + JobsPerTake - 1) / JobsPerTake;
            for (size_t k = 0; k < std::min<size_t>(wake, size_t(m_idleWorkers)); ++k)
                m_workAvailable.notify_one();
        }
        if (!job.ownedByReplay && !job.released)
            m_budget.countAhead(job, true);
        job.state.store(State::Done);
    }
    publishDone(job, !job.ownedByReplay);
}

void LookAheadPipeline::rechargeScan(LookAheadJob &job, const HitBatch &found)
{
    const qint64 now = (job.scanner ? job.scanner->bytesHeld() : 0) + found.footprint();
    m_budget.charge(job, now - job.scanCharged);
    job.scanCharged = now;
}

void LookAheadPipeline::scan(LookAheadJob &job, const SearchKey &key)
{
    if (!job.scanner) {
        job.scanner = std::make_unique<FileScanner>(job.path, key);
        // Taken before the first read: a change after it shows at the file's turn. A file
        // listed as no link is asked through its handle once open, one look up its path fewer.
        if (job.listedNoLink)
            job.scanner->setOpened([this, &job](FileReading::Handle file) { noteIdentity(job, LookAheadIdentity::ofOpened(file)); });
        else
            noteIdentity(job, LookAheadIdentity::of(job.path, true));
    }
    HitBatch found;
    for (;;) {
        const bool more = job.scanner->step(found);
        // Not opened: nothing is known of it, so it is looked at again at its turn.
        if (!job.identityKnown.load())
            noteIdentity(job, LookAheadIdentity());
        if (job.released || m_stopFlag) {
            job.scanner.reset(); // the replay is done with it, or the search is over
            return;
        }
        if (!more) {
            job.readOk = job.scanner->readOk();
            job.decodedByFallback = job.scanner->decodedByFallback();
            job.abandonedLines = job.scanner->abandonedLines();
            job.scanner.reset();
            rechargeScan(job, found);
            job.scanCharged = 0; // what is charged is the occurrences' now
            if (job.deposited) {
                // The replay may be taking earlier occurrences: hand over under the lock.
                std::lock_guard lock(m_mutex);
                job.hits.append(std::move(found));
                m_budget.countAhead(job, true);
                job.state.store(State::Done);
                m_jobChanged.notify_all();
                return;
            }
            job.hits = std::move(found);
            publishDone(job, true);
            return;
        }
        rechargeScan(job, found);
        const bool full = m_budget.reached();
        if (full || found.size() >= DepositHits || found.footprint() >= DepositBytes
            || (!found.empty() && m_awaited.load() == &job)) {
            std::lock_guard lock(m_mutex);
            if (!found.empty())
                deposit(job, found);
            if (full || job.hits.size() >= ParkHits) {
                // At the budget, or enough waits untaken: the scan pauses here, and the replay
                // goes on with the file when it comes to it.
                job.state = State::Parked;
                m_budget.countAhead(job, true);
                if (m_awaited.load() == &job)
                    m_jobChanged.notify_all();
                return;
            }
        }
    }
}

// Hands found over to the replay while the scan goes on; the caller holds the mutex.
void LookAheadPipeline::deposit(LookAheadJob &job, HitBatch &found)
{
    job.scanCharged -= found.footprint(); // charged as the job's occurrences from now on
    job.deposited = true;
    job.hits.append(std::move(found));
    found.clear();
    if (m_awaited.load() == &job)
        m_jobChanged.notify_all();
}

void LookAheadPipeline::publishDone(LookAheadJob &job, bool ahead)
{
    if (job.state.load() != State::Done) {
        if (ahead && !job.ownedByReplay && !job.released)
            m_budget.countAhead(job, true);
        job.state.store(State::Done);
    }
    notifyIfAwaited(job);
}

void LookAheadPipeline::noteIdentity(LookAheadJob &job, const LookAheadIdentity &identity)
{
    job.identity = identity;
    job.identityKnown.store(true);
    notifyIfAwaited(job);
}

void LookAheadPipeline::notifyIfAwaited(LookAheadJob &job)
{
    // The replay sets m_awaited before it looks at the job again and waits: one of the two
    // sees the other's store, and the notification under the lock cannot slip in between.
    if (m_awaited.load() == &job) {
        std::lock_guard lock(m_mutex);
        m_jobChanged.notify_all();
    }
}

void LookAheadPipeline::budgetFreed()
{
    // Held back workers go on once half the budget is free again, not at every job the
    // replay takes: waking them all for one job each would cost more than it gives.
    if (!m_throttled.load(std::memory_order_relaxed))
        return;
    if (!m_budget.halfFree())
        return;
    std::lock_guard lock(m_mutex);
    m_throttled = false;
    m_workAvailable.notify_all();
}

bool LookAheadPipeline::idleNow()
{
    return !m_idle || m_idle();
}

bool LookAheadPipeline::folderQuiet(int watch)
{
    return m_watch.quiet(watch, m_handlersRan ? m_handlersRan() : ++m_quietChecks);
}

bool LookAheadPipeline::stopDue()
{
    if (!stopRequested()) {
        m_stopSeen = {};
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_stopSeen == std::chrono::steady_clock::time_point{})
        m_stopSeen = now;
    return now - m_stopSeen >= StopGrace;
}

Wait LookAheadPipeline::waitFor(LookAheadJob &job, std::unique_lock<std::mutex> &lock,
                                std::chrono::microseconds at_most, bool grace)
{
    // Deposits happen under the lock, which is held here; the end of a scan is published by
    // the atomic state, which is read after m_awaited is set (see notifyIfAwaited).
    m_awaited.store(&job);
    bool changed = true;
    if (job.state.load() != State::Done)
        changed = m_jobChanged.wait_for(lock, at_most) == std::cv_status::no_timeout;
    m_awaited.store(nullptr);
    if (!changed && at_most >= idleSlice) {
        lock.unlock();
        const bool goOn = idleNow();
        lock.lock();
        if (!goOn)
            return Wait::Gone;
    }
    if (grace ? stopDue() : stopRequested())
        return Wait::Stopped;
    return Wait::Ready;
}

Wait LookAheadPipeline::waitListed(LookAheadJob &job)
{
    if (job.state.load() == State::Done)
        return Wait::Ready;
    std::unique_lock lock(m_mutex);
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        const State state = job.state.load();
        if (state == State::Done)
            return Wait::Ready;
        if (state == State::Pending
            && (!workersStarted() || m_throttled.load() || m_budget.reached()
                || std::chrono::steady_clock::now() - since >= takeOverAfter)) {
            job.ownedByReplay = true;
            job.state = State::Running;
            lock.unlock();
            list(job, -1);
            return Wait::Ready;
        }
        const Wait wait = waitFor(job, lock, state == State::Pending ? takeOverAfter : idleSlice, false);
        if (wait != Wait::Ready)
            return wait;
    }
}

std::shared_ptr<LookAheadJob> LookAheadPipeline::listedAtTurn(const std::shared_ptr<LookAheadJob> &job)
{
    // The replay's own listing was made at the turn; a worker's may be older than a change.
    if (job->listedBy < 0 || folderQuiet(job->watch)
        || job->identity.stillHolds(LookAheadIdentity::of(job->path, false)))
        return job;
    releaseTree(*job);
    auto fresh = std::make_shared<LookAheadJob>(LookAheadJob::Kind::List, job->path, job->key);
    fresh->ownedByReplay = true;
    fresh->state = State::Running;
    list(*fresh, -1);
    return fresh;
}

void LookAheadPipeline::releaseTree(LookAheadJob &listing)
{
    // Jobs are marked under the lock, where a listing that ends queues what it found: so it
    // either sees the mark and queues nothing, or is Done here and its jobs are reached.
    std::vector<LookAheadJob *> todo{&listing};
    std::vector<LookAheadJob *> dropped;
    {
        std::lock_guard lock(m_mutex);
        while (!todo.empty()) {
            LookAheadJob *job = todo.back();
            todo.pop_back();
            job->released = true;
            dropped.push_back(job);
            if (job->kind == LookAheadJob::Kind::List && job->state.load() == State::Done) {
                for (const LookAheadJob::Child &child : job->children) {
                    if (child.job)
                        todo.push_back(child.job.get());
                }
            }
        }
    }
    for (LookAheadJob *job : dropped)
        release(*job);
}

Wait LookAheadPipeline::scanAtTurn(std::shared_ptr<LookAheadJob> &job)
{
    // A scan not begun reads the file as it is now: a worker takes it, and takes its
    // identity, only after this. One a worker just took is about to take the identity.
    while (!job->identityKnown.load()) {
        const State state = job->state.load();
        if (state == State::Pending || job->ownedByReplay)
            return Wait::Ready;
        std::unique_lock lock(m_mutex);
        // As in waitFor: the worker stores the identity and then looks for m_awaited, so
        // either it notifies under the lock or the test after the store sees the identity.
        m_awaited.store(job.get());
        const bool waited = !job->identityKnown.load() && m_jobChanged.wait_for(lock, idleSlice) == std::cv_status::timeout;
        m_awaited.store(nullptr);
        if (waited) {
            lock.unlock();
            if (!idleNow())
                return Wait::Gone;
        }
    }
    // Nothing happened in its folder since it was watched (before the file was read): the
    // file is as it was read, without a look at it.
    if (job->identity.plainFile() && folderQuiet(job->watch))
        return Wait::Ready;
    if (job->identity.stillHolds(LookAheadIdentity::of(job->path, true)))
        return Wait::Ready;
    // Changed since a worker began to read it: what it found is dropped, and the file is
    // read now, as the walk on one thread reads it at its turn.
    release(*job);
    auto fresh = std::make_shared<LookAheadJob>(LookAheadJob::Kind::Scan, job->path, job->key);
    fresh->ownedByReplay = true;
    fresh->state = State::Running;
    job = std::move(fresh);
    return Wait::Ready;
}

Wait LookAheadPipeline::takeHits(LookAheadJob &job, HitBatch &hits, bool &done)
{
    // The occurrences the replay took before are reported now.
    m_budget.charge(job, -std::exchange(job.replayHeld, 0));
    // A stop gives this look for the next occurrence its grace from now on (a search run
    // inside the stopped one may have taken a while since the stop).
    m_stopSeen = {};
    if (job.state.load() == State::Done) {
        // Finished: nobody else touches the job any more.
        hits = std::move(job.hits);
        job.hits.clear();
        job.replayHeld = hits.footprint();
        m_budget.countAhead(job, false);
        done = true;
        budgetFreed();
        return Wait::Ready;
    }
    std::unique_lock lock(m_mutex);
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        const State state = job.state.load();
        // A running scan's occurrences are the replay's to read once deposited (under this
        // lock) or once the scan is done; before that the worker may still be writing them.
        const bool readable = state == State::Done || job.deposited || job.ownedByReplay;
        if (readable && !job.hits.empty()) {
            hits = std::move(job.hits);
            job.hits.clear();
            job.replayHeld = hits.footprint();
            done = state == State::Done;
            if (done)
                m_budget.countAhead(job, false);
            lock.unlock();
            budgetFreed();
            return Wait::Ready;
        }
        if (state == State::Done) {
            done = true;
            m_budget.countAhead(job, false);
            return Wait::Ready;
        }
        const bool waitedLong = std::chrono::steady_clock::now() - since >= takeOverAfter;
        if ((state == State::Pending && (!workersStarted() || m_throttled.load() || m_budget.reached() || waitedLong))
            || state == State::Parked || job.ownedByReplay) {
            // Nobody works on it: the replay scans on by itself.
            m_budget.countAhead(job, false);
            job.ownedByReplay = true;
            job.state = State::Running;
            lock.unlock();
            budgetFreed();
            return scanHere(job, hits, done);
        }
        const Wait wait = waitFor(job, lock, state == State::Pending ? takeOverAfter : idleSlice, true);
        if (wait != Wait::Ready)
            return wait;
    }
}

Wait LookAheadPipeline::scanHere(LookAheadJob &job, HitBatch &hits, bool &done)
{
    if (!job.scanner)
        job.scanner = std::make_unique<FileScanner>(job.path, m_key);
    // A step at a time, letting the idle work run between the steps of a long file and
    // ending it at a stop.
    auto lastIdle = std::chrono::steady_clock::now();
    bool more = true;
    while (hits.empty() && (more = job.scanner->step(hits))) {
        rechargeScan(job, hits);
        if (std::chrono::steady_clock::now() - lastIdle >= idleSlice) {
            if (!idleNow())
                return Wait::Gone;
            lastIdle = std::chrono::steady_clock::now();
        }
        if (hits.empty() && stopDue())
            return Wait::Stopped;
    }
    done = !more;
    if (done) {
        job.readOk = job.scanner->readOk();
        job.decodedByFallback = job.scanner->decodedByFallback();
        job.abandonedLines = job.scanner->abandonedLines();
        job.scanner.reset();
        job.state = State::Done;
    }
    rechargeScan(job, hits);
    // The occurrences are the replay's now.
    job.scanCharged -= hits.footprint();
    job.replayHeld = hits.footprint();
    return Wait::Ready;
}

void LookAheadPipeline::discard(std::shared_ptr<LookAheadJob> job)
{
    const int worker = job->listedBy;
    if (worker < 0 || worker >= int(m_discarded.size()))
        return; // the replay's own: freed here
    Garbage &batch = m_discarded[size_t(worker)];
    batch.push_back(std::move(job));
    if (batch.size() < DiscardBatch)
        return;
    std::lock_guard lock(m_mutex);
    Garbage &handed = m_garbage[size_t(worker)];
    handed.insert(handed.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    batch.clear();
    // A worker that waits frees it when it next wakes; waking it only for this is not worth it.
}

void LookAheadPipeline::leave(LookAheadJob &listing)
{
    m_watch.unwatch(listing.watch);
}

void LookAheadPipeline::release(LookAheadJob &job)
{
    // What the job holds is freed with its listing, by a worker (see discard).
    job.released = true;
    m_budget.settle(job);
    if (job.countedAhead.load(std::memory_order_relaxed))
        m_budget.countAhead(job, false);
    budgetFreed();
}
