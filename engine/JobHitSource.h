#pragma once

#include "HitSource.h"
#include "LookAheadJob.h"
#include "TextHitSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LookAheadPipeline;

// The occurrences of a file that the look-ahead scanned, taken in order. A file that changed
// since a worker read it is scanned again at its turn. When the keyword or compare mode has
// changed since the look-ahead began (a search started inside this one), the file is read
// again and searched on with the new ones from where the last occurrence began, as a scan on
// the calling thread would.
class JobHitSource : public HitSource
{
public:
    // Reads a file's text the way the sequential scan does, and tells whether it was decoded
    // in the encoding choice's fallback; false when it cannot.
    using ReadAgain = std::function<bool(const QString &path, QString &text, bool &decodedByFallback)>;
    JobHitSource(LookAheadPipeline &pipeline, const std::shared_ptr<LookAheadJob> &job, const SearchKey &aheadKey,
                 const ReadAgain &readAgain);
    ~JobHitSource() override;
    JobHitSource(const JobHitSource &) = delete;
    JobHitSource &operator=(const JobHitSource &) = delete;
    bool next(const SearchKey &key, Hit &hit) override;
    // The look-ahead asked to give up (the engine is gone).
    bool gaveUp() const { return m_gaveUp; }
    // Once next gave false: the whole file was read (no stop came first), and then whether it
    // could be read and was decoded in the encoding choice's fallback.
    bool finished() const { return m_readAgainTried || m_complete; }
    bool readOk() const { return m_readAgainTried ? m_readAgainOk : m_job->readOk; }
    bool decodedByFallback() const { return m_readAgainTried ? m_readAgainFallback : m_job->decodedByFallback; }
    qint64 abandonedLines() const { return m_fallback ? m_fallback->abandonedLines() : m_job->abandonedLines; }

private:
    bool takeBatch();

    LookAheadPipeline &m_pipeline;
    std::shared_ptr<LookAheadJob> m_job; // the look-ahead's, or the replay's scan made at the turn
    bool m_atTurn = false;              // the file was checked at its turn
    SearchKey m_aheadKey;
    const ReadAgain &m_readAgain;
    HitBatch m_batch;
    size_t m_index = 0;
    bool m_done = false;
    bool m_gaveUp = false;
    bool m_complete = false; // the look-ahead's scan ran to the file's end
    bool m_readAgainTried = false;
    bool m_readAgainOk = false;
    bool m_readAgainFallback = false;
    qsizetype m_from = 0; // where the next search begins, 0-based
    std::optional<TextHitSource> m_fallback;
};
