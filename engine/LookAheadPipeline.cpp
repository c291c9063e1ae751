#include "LookAheadPipeline.h"

#include "CFile.h"

#include <chrono>

namespace {

// How long the replay waits for a worker before it lets the idle work run.
constexpr auto idleSlice = std::chrono::milliseconds(5);

} // namespace

LookAheadPipeline::LookAheadPipeline(const QString &root, const QString &wildCard, const SearchKey &key,
                                     int workers)
    : m_wildCard(wildCard)
    , m_key(key)
{
    m_replayMatcher.setOption(true);
    m_replayMatcher.setWildCard(m_wildCard);
    m_root = std::make_shared<LookAheadJob>(LookAheadJob::Kind::List, root, std::vector<quint32>{});
    m_queue.push(m_root);
    for (int k = 0; k < workers; ++k)
        m_workers.emplace_back([this] { work(); });
}

LookAheadPipeline::~LookAheadPipeline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workAvailable.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

bool LookAheadPipeline::overBudget() const
{
    return m_jobsAhead >= MaxJobsAhead || m_bytesAhead >= MaxBytesAhead;
}

void LookAheadPipeline::work()
{
    CWildCard matcher;
    matcher.setOption(true);
    matcher.setWildCard(m_wildCard);
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_queue.empty() || overBudget()) {
            ++m_idleWorkers;
            m_workAvailable.wait(lock);
            --m_idleWorkers;
            continue;
        }
        const std::shared_ptr<LookAheadJob> job = m_queue.top();
        m_queue.pop();
        if (job->state != LookAheadJob::State::Pending || job->ownedByReplay || job->released)
            continue;
        job->state = LookAheadJob::State::Running;
        if (job->kind == LookAheadJob::Kind::List) {
            list(*job, lock, matcher);
            continue;
        }
        while (scanStep(*job, lock)) {
            if (m_stopping || job->released)
                break;
            if (job->hits.size() >= ParkHits) {
                // Enough waits for the replay; it goes on with this file itself.
                job->state = LookAheadJob::State::Parked;
                countAhead(*job, true);
                break;
            }
        }
    }
}

void LookAheadPipeline::list(LookAheadJob &job, std::unique_lock<std::mutex> &lock, CWildCard &matcher)
{
    lock.unlock();
    std::vector<CFile::Entry> entries;
    const bool ok = CFile::ListFolder(job.path, entries);
    std::vector<LookAheadJob::Child> children;
    children.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        const CFile::Entry &entry = entries[k];
        LookAheadJob::Child child;
        child.path = CFile::EntryPath(job.path, entry.name);
        child.kind = entry.kind;
        std::vector<quint32> key = job.key;
        key.push_back(quint32(k));
        if (entry.kind == CFile::Folder) {
            child.job = std::make_shared<LookAheadJob>(LookAheadJob::Kind::List, child.path, std::move(key));
        } else if (entry.kind == CFile::File) {
            // An entry's name is the part of its path after the last separator.
            matcher.setTarget(entry.name);
            if (matcher.IsMatch())
                child.job = std::make_shared<LookAheadJob>(LookAheadJob::Kind::Scan, child.path, std::move(key));
        }
        children.push_back(std::move(child));
    }
    lock.lock();
    job.listOk = ok;
    int pushed = 0;
    if (!job.released) {
        for (const LookAheadJob::Child &child : children) {
            if (child.job) {
                m_queue.push(child.job);
                ++pushed;
            }
        }
        job.children = std::move(children);
        job.charge = qint64(job.children.size()) * 128;
        m_bytesAhead += job.charge;
    }
    finished(job);
    if (pushed > 0 && m_idleWorkers > 0) {
        if (pushed == 1)
            m_workAvailable.notify_one();
        else
            m_workAvailable.notify_all();
    }
}

qint64 LookAheadPipeline::chargeOf(const std::vector<Hit> &hits, size_t from)
{
    qint64 bytes = 0;
    const QChar *previous = nullptr;
    for (size_t k = from; k < hits.size(); ++k) {
        bytes += qint64(sizeof(Hit));
        // Occurrences on one line share its text.
        if (hits[k].lineText.constData() != previous)
            bytes += hits[k].lineText.size() * 2;
        previous = hits[k].lineText.constData();
    }
    return bytes;
}

bool LookAheadPipeline::scanStep(LookAheadJob &job, std::unique_lock<std::mutex> &lock)
{
    if (!job.scanner)
        job.scanner = std::make_unique<FileScanner>(job.path, m_key);
    lock.unlock();
    std::vector<Hit> found;
    const bool more = job.scanner->step(found);
    lock.lock();
    if (job.released) {
        job.scanner.reset();
        job.hits.clear();
        return false;
    }
    if (!found.empty()) {
        const qint64 bytes = chargeOf(found, 0);
        job.charge += bytes;
        m_bytesAhead += bytes;
        if (job.hits.empty())
            job.hits = std::move(found);
        else
            job.hits.insert(job.hits.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
    }
    if (!more) {
        job.readOk = job.scanner->readOk();
        job.scanner.reset();
        finished(job);
        return false;
    }
    if (!job.hits.empty() && m_awaited == &job)
        m_jobFinished.notify_all();
    return true;
}

void LookAheadPipeline::finished(LookAheadJob &job)
{
    job.state = LookAheadJob::State::Done;
    if (!job.ownedByReplay && !job.released)
        countAhead(job, true);
    if (m_awaited == &job)
        m_jobFinished.notify_all();
}

void LookAheadPipeline::countAhead(LookAheadJob &job, bool ahead)
{
    if (job.countedAhead == ahead)
        return;
    job.countedAhead = ahead;
    m_jobsAhead += ahead ? 1 : -1;
}

void LookAheadPipeline::dropCharge(LookAheadJob &job, qint64 bytes)
{
    bytes = std::min(bytes, job.charge);
    job.charge -= bytes;
    m_bytesAhead -= bytes;
}

bool LookAheadPipeline::waitFor(LookAheadJob &job, std::unique_lock<std::mutex> &lock)
{
    m_awaited = &job;
    const bool signalled = m_jobFinished.wait_for(lock, idleSlice) == std::cv_status::no_timeout;
    m_awaited = nullptr;
    if (signalled || !m_idle)
        return true;
    lock.unlock();
    const bool goOn = m_idle();
    lock.lock();
    return goOn;
}

bool LookAheadPipeline::waitListed(LookAheadJob &job)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (job.state == LookAheadJob::State::Done)
            return true;
        if (job.state == LookAheadJob::State::Pending) {
            job.ownedByReplay = true;
            job.state = LookAheadJob::State::Running;
            list(job, lock, m_replayMatcher);
            return true;
        }
        if (!waitFor(job, lock))
            return false;
    }
}

bool LookAheadPipeline::takeHits(LookAheadJob &job, std::vector<Hit> &hits, bool &done)
{
    std::unique_lock lock(m_mutex);
    auto lastIdle = std::chrono::steady_clock::now();
    for (;;) {
        if (!job.hits.empty()) {
            const bool wasOver = overBudget();
            dropCharge(job, chargeOf(job.hits, 0));
            hits.swap(job.hits);
            job.hits.clear();
            done = job.state == LookAheadJob::State::Done;
            if (wasOver && !overBudget())
                m_workAvailable.notify_all();
            return true;
        }
        if (job.state == LookAheadJob::State::Done) {
            done = true;
            return true;
        }
        if (job.state == LookAheadJob::State::Pending || job.state == LookAheadJob::State::Parked
            || job.ownedByReplay) {
            // Nobody works on it: the replay scans on by itself, a step at a time.
            countAhead(job, false);
            job.ownedByReplay = true;
            job.state = LookAheadJob::State::Running;
            while (scanStep(job, lock) && job.hits.empty()) {
                if (m_idle && std::chrono::steady_clock::now() - lastIdle >= idleSlice) {
                    lock.unlock();
                    const bool goOn = m_idle();
                    lock.lock();
                    lastIdle = std::chrono::steady_clock::now();
                    if (!goOn)
                        return false;
                }
            }
            continue;
        }
        if (!waitFor(job, lock))
            return false;
    }
}

void LookAheadPipeline::release(LookAheadJob &job)
{
    std::lock_guard lock(m_mutex);
    const bool wasOver = overBudget();
    job.released = true;
    dropCharge(job, job.charge);
    countAhead(job, false);
    if (job.state != LookAheadJob::State::Running || job.ownedByReplay) {
        job.scanner.reset();
        job.hits.clear();
        job.children.clear();
    }
    if (wasOver && !overBudget())
        m_workAvailable.notify_all();
}
