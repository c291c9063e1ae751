#include "JobHitSource.h"

#include "LookAheadPipeline.h"

#include <limits>

JobHitSource::JobHitSource(LookAheadPipeline &pipeline, LookAheadJob &job, const SearchKey &aheadKey,
                           const ReadAgain &readAgain)
    : m_pipeline(pipeline)
    , m_job(job)
    , m_aheadKey(aheadKey)
    , m_readAgain(readAgain)
{
}

bool JobHitSource::next(const SearchKey &key, Hit &hit)
{
    if (!m_fallback && !(key == m_aheadKey)) {
        QString text;
        if (!m_readAgain(m_job.path, text))
            return false;
        m_fallback.emplace(text, m_from);
    }
    if (m_fallback)
        return m_fallback->next(key, hit);
    if (m_index == m_batch.size()) {
        if (m_done)
            return false;
        m_batch.clear();
        m_index = 0;
        if (!m_pipeline.takeHits(m_job, m_batch, m_done)) {
            m_gaveUp = true;
            return false;
        }
        if (m_batch.empty())
            return false;
    }
    m_batch.take(m_index++, hit);
    m_from = qsizetype(std::min<qint64>(hit.position, std::numeric_limits<qsizetype>::max()));
    return true;
}
