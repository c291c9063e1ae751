/*
 * Each run clears the previous results, connects a fresh engine's signals to the recorder's fields
 * and returns the engine's result. Handlers and the look-ahead setting persist between runs.
 */
#include "SearchRecorder.h"

#include <QDir>
#include <QStringList>

SearchRecorder::SearchRecorder() = default;

int SearchRecorder::run(const QString &root, const QString &wildCard, const QString &keyWord, int compare)
{
    hits.clear();
    ends = 0;
    processing = 0;
    eventAfterEnd = false;

    ClassKTR engine;
    engine.setLookAhead(m_lookAhead);
    // The root as a user types it: with the platform's separators.
    engine.setPath(QDir::toNativeSeparators(root));
    engine.setWildCard(wildCard);
    engine.setKeyWord(keyWord);
    engine.setCompare(compare);
    engine.setCancel(false);
    QObject::connect(&engine, &ClassKTR::ListProcess, &engine,
                     [this](int y, int x, int i, const QString &line, const QString &path, bool &) {
                         // Tested before the end is counted, so the first end passes and a second
                         // one, like a late hit, sets the flag.
                         if (ends > 0)
                             eventAfterEnd = true;
                         // An empty path marks the end of the search, not an occurrence.
                         if (path.isEmpty()) {
                             ++ends;
                             return;
                         }
                         hits.append({y, x, i, line, path});
                         if (onHit)
                             onHit(hits.last());
                     });
    QObject::connect(&engine, &ClassKTR::Processing, &engine, [this] {
        ++processing;
        if (onProcessing)
            onProcessing();
    });
    return engine.Run();
}

QList<SearchRecorder::Hit> SearchRecorder::hitsIn(const QString &path) const
{
    QList<Hit> out;
    // Hits keep the path as the engine reported it, so the argument takes native separators before
    // the exact comparison.
    const QString native = QDir::toNativeSeparators(path);
    for (const Hit &hit : hits) {
        if (hit.path == native)
            out.append(hit);
    }
    return out;
}

QStringList SearchRecorder::paths() const
{
    QStringList out;
    for (const Hit &hit : hits) {
        // Looks only at the last path, relying on a file's hits arriving together: a, a, b gives
        // a, b.
        if (out.isEmpty() || out.last() != hit.path)
            out.append(hit.path);
    }
    return out;
}
