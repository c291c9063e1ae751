#pragma once

#include <QtGlobal>

#include <atomic>

struct LookAheadJob;

// What the look-ahead holds against its limits: bytes (listings, occurrences with their line
// texts, the buffers and text of running scans, the occurrences the replay is reporting) and
// jobs done ahead of the replay. Each job carries its own part of the bytes, so that all of it
// goes when the job is released, whoever adds to it afterwards. Safe on any thread.
class LookAheadBudget
{
public:
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;
    static constexpr int MaxJobs = 8192;

    // Changes job's charge, and the total, by bytes; a job released already keeps nothing.
    void charge(LookAheadJob &job, qint64 bytes);
    // Drops whatever job is charged (it is released).
    void settle(LookAheadJob &job);
    // Counts job as one done ahead of the replay, or no longer.
    void countAhead(LookAheadJob &job, bool ahead);

    bool reached() const;
    // Both at most half used.
    bool halfFree() const;

private:
    std::atomic<qint64> m_bytes = 0;
    std::atomic<int> m_jobs = 0;
};
