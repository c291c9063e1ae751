#include "JobHitSource.h"

#include "LookAheadPipeline.h"

#include <limits>

JobHitSource::JobHitSource(LookAheadPipeline &pipeline, const std::shared_ptr<LookAheadJob> &job,
                           const SearchKey &aheadKey, const ReadAgain &readAgain)
    : m_pipeline(pipeline)
    , m_job(job)
    , m_aheadKey(aheadKey)
    , m_readAgain(readAgain)
{
}

JobHitSource::~JobHitSource()
{
    m_pipeline.release(*m_job);
}

// The next occurrences into m_batch; false when there are none (the file is done, the search
// stopped, or the look-ahead gave up).
bool JobHitSource::takeBatch()
{
    m_batch.clear();
    m_index = 0;
    LookAheadPipeline::Wait wait = LookAheadPipeline::Wait::Ready;
    if (!m_atTurn) {
        m_atTurn = true;
        wait = m_pipeline.scanAtTurn(m_job);
    }
    if (wait == LookAheadPipeline::Wait::Ready)
        wait = m_pipeline.takeHits(*m_job, m_batch, m_done);
    m_complete = wait == LookAheadPipeline::Wait::Ready && m_done;
    if (wait == LookAheadPipeline::Wait::Gone)
        m_gaveUp = true;
    if (wait != LookAheadPipeline::Wait::Ready)
        m_done = true;
    return !m_batch.empty();
}

bool JobHitSource::next(const SearchKey &key, Hit &hit)
{
    if (!m_fallback && !(key == m_aheadKey)) {
        if (m_readAgainTried && !m_readAgainOk)
            return false;
        QString text;
        m_readAgainTried = true;
        m_readAgainOk = m_readAgain(m_job->path, text, m_readAgainFallback);
        if (!m_readAgainOk)
            return false;
        m_fallback.emplace(text, m_from);
    }
    if (m_fallback)
        return m_fallback->next(key, hit);
    if (m_index == m_batch.size() && (m_done || !takeBatch()))
        return false;
    m_batch.take(m_index++, hit);
    // A later key goes on where this key's search would: after the start of an occurrence that
    // may overlap the next, after the end of a regular expression's match.
    const qint64 index = std::min<qint64>(hit.position - 1, std::numeric_limits<qsizetype>::max() - hit.length);
    m_from = m_aheadKey.matcher().nextSearchFrom(MatchSpan{qsizetype(index), qsizetype(hit.length)});
    return true;
}
