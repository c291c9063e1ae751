/*
 * Fills both prefix tables in one pass, so prefix queries are plain lookups. Line texts are
 * instead found by walking the viewed text, which must outlive this object.
 */
#include "ReferenceLines.h"

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

} // namespace

ReferenceLines::ReferenceLines(QStringView text)
    : m_text(text)
{
    m_lineNo.resize(text.size() + 1);
    m_lineLen.resize(text.size() + 1);
    int lineNo = 0;
    int lineLen = 0;
    m_lineNo[0] = 0;
    m_lineLen[0] = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        // The LF of a pair takes neither branch: "a\r\nb" gives line numbers 0 0 1 1 1 and lengths
        // 0 1 0 0 1.
        if (c == u'\r' || (c == u'\n' && (k == 0 || text[k - 1] != u'\r'))) {
            ++lineNo;
            lineLen = 0;
        } else if (c != u'\n') {
            ++lineLen;
        }
        m_lineNo[k + 1] = lineNo;
        m_lineLen[k + 1] = lineLen;
    }
}

QString ReferenceLines::lineTextAt(qsizetype index) const
{
    qsizetype start = index;
    while (start > 0 && !isLineEnd(m_text[start - 1]))
        --start;
    qsizetype end = index;
    while (end < m_text.size() && !isLineEnd(m_text[end]))
        ++end;
    return m_text.mid(start, end - start).toString();
}
