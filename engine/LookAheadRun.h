#pragma once

#include "JobHitSource.h"
#include "LookAheadJob.h"

#include <QPointer>
#include <QString>

#include <memory>

class ClassKTR;
class LookAheadPipeline;

// One Run of the engine with the walk, the reads and the scans ahead on worker threads. The
// walk is replayed here, on the calling thread, entry by entry in the walker's order and with
// the walker's stop rule (the walker's own loop, runWalk), and every entry goes through the engine's own steps, so the events,
// their order and their values are those of a walk on this thread alone.
class LookAheadRun
{
public:
    explicit LookAheadRun(ClassKTR &engine);
    ~LookAheadRun();
    int run();
    // The look-ahead, once run returned: its workers may still be leaving their last step.
    std::unique_ptr<LookAheadPipeline> takePipeline() { return std::move(m_pipeline); }

private:
    class Replay; // the walk's source: the listings made ahead
    bool replayEntry(const LookAheadJob &listing, const LookAheadJob::Child &child);
    bool reportScan(const QString &path, const std::shared_ptr<LookAheadJob> &job);

    ClassKTR &m_engine;
    QPointer<ClassKTR> m_alive;
    quint64 m_aheadSettings = 0;
    quint64 m_handlersRanAfterEnd = 0; // stands in once the engine is gone
    std::unique_ptr<LookAheadPipeline> m_pipeline;
    JobHitSource::ReadAgain m_readAgain;
};
