/*
 * Keeps shared atomic totals in step with each job's own charge and flag, without a lock.
 */
#include "LookAheadBudget.h"

#include "LookAheadJob.h"

void LookAheadBudget::charge(LookAheadJob &job, qint64 bytes)
{
    if (bytes == 0)
        return;
    // Added before released is tested: the other way round, a release in between would leave these
    // bytes counted.
    job.charge += bytes;
    m_bytes += bytes;
    // Released before or meanwhile: the release or this settles it, whichever comes later.
    if (job.released.load())
        settle(job);
}

void LookAheadBudget::settle(LookAheadJob &job)
{
    // Of two settling at once, the second subtracts 0.
    m_bytes -= job.charge.exchange(0);
}

void LookAheadBudget::countAhead(LookAheadJob &job, bool ahead)
{
    // A repeated call finds the flag unchanged and counts nothing.
    if (job.countedAhead.exchange(ahead) != ahead)
        m_jobs += ahead ? 1 : -1;
}

bool LookAheadBudget::reached() const
{
    return m_jobs.load(std::memory_order_relaxed) >= MaxJobs || m_bytes.load(std::memory_order_relaxed) >= MaxBytes;
}

bool LookAheadBudget::halfFree() const
{
    return m_jobs.load(std::memory_order_relaxed) <= MaxJobs / 2
        && m_bytes.load(std::memory_order_relaxed) <= MaxBytes / 2;
}
