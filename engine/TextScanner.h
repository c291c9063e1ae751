#pragma once

#include "Hit.h"
#include "LineWindow.h"
#include "SearchKey.h"

#include <QString>

// Finds the occurrences of a keyword in a decoded text one after the other (by the key's
// matcher), overlapping ones included, with line and column carried forward from one occurrence to the next.
// Lines end at CR LF, a lone LF or a lone CR, as GetLinePos counts them. Line texts are
// chosen by LineWindow.
class TextScanner
{
public:
    // Searches text from the 0-based index from on.
    TextScanner(const QString &text, const SearchKey &key, qsizetype from = 0);

    // The next occurrence; false when there is none.
    bool next(Hit &hit);
    const SearchKey &key() const { return m_key; }
    // Where the next search begins (0-based): one after the start of the last occurrence.
    qsizetype from() const { return m_from; }
    // Lines whose search the matcher gave up at its work limit (MatchSpan::abandonedLines).
    qint64 abandonedLines() const { return m_abandonedLines; }

private:
    void advanceLinesTo(qsizetype index);
    const QString &lineTextOf(qsizetype hit, qsizetype length);

    QString m_text;
    QString m_folded;
    SearchKey m_key;
    qsizetype m_from = 0;
    qint64 m_abandonedLines = 0;

    // Line counts of the text up to, not including, m_counted.
    qsizetype m_counted = 0;
    qint64 m_lineNo = 0;
    qsizetype m_lineStart = 0;

    LineWindow m_window;
    QString m_lineText;
};
