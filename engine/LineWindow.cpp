#include "LineWindow.h"

#include <algorithm>

LineWindow::LineWindow(const QString &literal)
    : m_pattern(literal)
    , m_hasLineEnd(literal.contains(u'\r') || literal.contains(u'\n'))
{
}

// Where the part of the occurrence that lies in its line ends, counted from the line's start:
// at the first CR or LF of the occurrence that follows the line's start, else at its end.
qint64 LineWindow::spanEnd(qint64 hit, qint64 length, qint64 lineStart) const
{
    qint64 end = length;
    if (m_hasLineEnd) {
        // An occurrence may begin with the line end before its line (CR, LF or CR LF).
        for (qsizetype k = qsizetype(std::max<qint64>(0, lineStart - hit)); k < m_pattern.size(); ++k) {
            if (m_pattern.at(k) == u'\r' || m_pattern.at(k) == u'\n') {
                end = k;
                break;
            }
        }
    }
    return std::max<qint64>(hit + end - lineStart, 0);
}

qint64 LineWindow::place(qint64 hit, qint64 length, qint64 lineStart)
{
    const qint64 from = std::max<qint64>(0, hit - lineStart);
    const bool sameLine = lineStart == m_lineStart;
    // Most occurrences lie well inside their line's head: nothing to work out.
    const qint64 to = hit - lineStart + length < LineText::MaxChars ? 0 : spanEnd(hit, length, lineStart);
    if (sameLine && from >= m_start && to < m_start + LineText::MaxChars)
        return -1;
    m_lineStart = lineStart;
    m_start = to < LineText::MaxChars ? 0 : std::max<qint64>(0, from - LineText::Lead);
    return m_start;
}
