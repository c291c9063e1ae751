#include "TextScanner.h"

#include "CaseFold.h"

TextScanner::TextScanner(const QString &text, const SearchKey &key, qsizetype from)
    : m_text(text)
    , m_key(key)
    , m_from(from)
    , m_window(m_key.literalText())
{
    if (m_key.matcher().matchesFoldedText() && !m_key.isEmpty())
        m_folded = CaseFold::fold(m_text);
}

bool TextScanner::next(Hit &hit)
{
    if (m_key.isEmpty() || m_from > m_text.size())
        return false;
    const KeywordMatcher &matcher = m_key.matcher();
    const MatchSpan match = matcher.findInText(matcher.matchesFoldedText() ? m_folded : m_text, m_from, true);
    m_abandonedLines += match.abandonedLines;
    if (!match.found()) {
        m_from = m_text.size() + 1;
        return false;
    }
    const qsizetype at = match.start;
    advanceLinesTo(at);
    hit.line = m_lineNo;
    hit.column = std::max<qsizetype>(0, at + 1 - m_lineStart);
    hit.position = at + 1;
    hit.length = match.length;
    hit.lineText = lineTextOf(at, match.length);
    m_from = matcher.nextSearchFrom(match);
    return true;
}

// Counts the line ends of the text up to and including index, as GetLinePos does on the
// text's first index + 1 characters, and finds where the last of those lines begins.
void TextScanner::advanceLinesTo(qsizetype index)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype size = m_text.size();
    for (qsizetype k = m_counted; k <= index; ++k) {
        const char16_t c = u[k];
        if (c != u'\r' && c != u'\n')
            continue;
        if (c == u'\r' || k == 0 || u[k - 1] != u'\r')
            ++m_lineNo;
        // A CR that an LF follows ends its line after the LF.
        m_lineStart = (c == u'\r' && k + 1 < size && u[k + 1] == u'\n') ? k + 2 : k + 1;
    }
    m_counted = std::max(m_counted, index + 1);
}

const QString &TextScanner::lineTextOf(qsizetype hit, qsizetype length)
{
    const qint64 start = m_window.place(hit, length, m_lineStart);
    if (start >= 0) {
        qsizetype from = m_lineStart + qsizetype(start);
        m_lineText = LineText::textFrom(m_text, from);
        if (from != m_lineStart + start)
            m_window.startedLater();
    }
    return m_lineText;
}
