#pragma once

#include "LineText.h"

#include <QString>

// Which stretch of its line an occurrence's line text holds, so that a row shows its
// occurrence also far into a line longer than LineText::MaxChars. While the occurrence lies
// in the line's first MaxChars - 1 units, the line text is the line's head (as it always was);
// beyond, it begins LineText::Lead units before the occurrence. An occurrence that the current
// line text of its line shows shares it. Counted in UTF-16 units of the text, so that every
// scan (raw bytes, streamed text, whole text) gives the same line texts.
class LineWindow
{
public:
    // literal: the text searched for, as the scan compares it, when every occurrence is that
    // text (it may hold line ends); empty when occurrences never hold a line end.
    explicit LineWindow(const QString &literal);

    // For an occurrence of length units at unit index hit on the line that begins at index
    // lineStart: -1 when the current line text shows it; else the unit of the line where its
    // new line text begins.
    qint64 place(qint64 hit, qint64 length, qint64 lineStart);
    // The new line text begins one unit later than place() said (not inside a pair).
    void startedLater() { ++m_start; }
    // The unit of the line where the current line text begins.
    qint64 start() const { return m_start; }

private:
    qint64 spanEnd(qint64 hit, qint64 length, qint64 lineStart) const;

    QString m_pattern;
    bool m_hasLineEnd = false;
    qint64 m_lineStart = -1;
    qint64 m_start = 0;
};
