#pragma once

#include "Hit.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>
#include <vector>

// Occurrences found on a worker thread, on their way to the thread that reports them. The
// lines travel as their raw bytes and become strings only on the receiving thread: the
// strings of millions of occurrences are then allocated and later freed by the one thread,
// instead of each being freed far from the malloc arena of the worker that made it.
class HitBatch
{
public:
    struct Entry
    {
        qint64 line;
        qint64 column;
        qint64 position;
        qint32 length; // saturated at INT_MAX, as the event's counts are
        int lineIndex;
    };

    // A line given as bytes (UTF-8, or ISO-8859-1 when latin1) or as a ready text; the index
    // for the entries on it.
    int addLineBytes(const char *bytes, qsizetype size, bool latin1);
    int addLineText(const QString &text);
    void add(qint64 line, qint64 column, qint64 position, qint64 length, int lineIndex)
    {
        m_entries.push_back({line, column, position, qint32(std::min<qint64>(length, INT_MAX)), lineIndex});
    }

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entry &entry(size_t k) const { return m_entries[k]; }
    int lineCount() const { return int(m_lines.size()); }
    // The text of a line, made (and kept) at the first call.
    const QString &lineText(int index);
    // Bytes this batch holds (records, line bytes and line texts), for the look-ahead's
    // budget. Additive: after a.append(b) a holds what the two held.
    qint64 footprint() const
    {
        return qint64(m_entries.size() * sizeof(Entry) + m_lines.size() * sizeof(Line)) + m_bytes.size() + m_textBytes;
    }

    // Appends the entries and lines of other.
    void append(HitBatch &&other);
    // Entry k as a Hit. hit holds the file's occurrence before it (or is fresh): when both
    // lie on one line, its text is kept, so all occurrences on a line share one string, also
    // across batches.
    void take(size_t k, Hit &hit);
    // Every entry as a Hit (previous as for take), for callers that want them at once.
    std::vector<Hit> toHits(Hit &previous);
    void clear();

private:
    struct Line
    {
        qsizetype offset = 0;
        qsizetype size = 0;
        bool latin1 = false;
        bool ready = false;
        QString text;
    };

    std::vector<Entry> m_entries;
    std::vector<Line> m_lines;
    QByteArray m_bytes;
    qint64 m_textBytes = 0; // of the lines' ready texts
};
