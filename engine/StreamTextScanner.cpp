#include "StreamTextScanner.h"

#include "CaseFold.h"

#include <algorithm>

namespace {

// Units an occurrence needs after its start before it is taken: its line text and, after a
// CR, the unit that tells CR LF.
constexpr qsizetype TextAhead = LineText::MaxChars + 2;
// Units kept before the search position: the line text of a later occurrence may begin there.
constexpr qint64 TextBehind = LineText::MaxChars + 1;
// What is no longer needed is dropped once it is this large (or half of what is held).
constexpr qint64 DropUnits = 64 * 1024;

} // namespace

StreamTextScanner::StreamTextScanner(const SearchKey &key)
    : m_key(key)
    , m_window(m_key.literalText())
{
}

void StreamTextScanner::append(QStringView piece, bool last)
{
    textToAppendTo().append(piece);
    appended(last);
}

QString &StreamTextScanner::textToAppendTo()
{
    dropBefore(m_from - TextBehind);
    return m_text;
}

void StreamTextScanner::appended(bool last)
{
    if (m_key.matcher().matchesFoldedText()) {
        qsizetype end = m_text.size();
        // A pair folds as one character: its first half waits for the second.
        if (!last && end > m_folded.size() && m_text.at(end - 1).isHighSurrogate())
            --end;
        const qsizetype from = m_folded.size();
        if (end > from) {
            m_folded.resize(end);
            CaseFold::foldTo(QStringView(m_text).mid(from, end - from), reinterpret_cast<char16_t *>(m_folded.data()) + from);
        }
    }
    m_last = last;
}

bool StreamTextScanner::next(Hit &hit)
{
    if (m_done)
        return false;
    if (m_key.isEmpty()) {
        m_done = m_last;
        return false;
    }
    const KeywordMatcher &matcher = m_key.matcher();
    const QString &haystack = matcher.matchesFoldedText() ? m_folded : m_text;
    const bool bounded = matcher.longestMatchUnits() != KeywordMatcher::UnboundedInLine;
    const qsizetype longest = bounded ? matcher.longestMatchUnits() : TextAhead;
    const qsizetype from = qsizetype(m_from - m_base);
    // Until the text ends, an occurrence is taken only with TextAhead units after its start:
    // it starts before startsBefore and lies in [from, end); the next search goes on at resume.
    const qsizetype held = haystack.size();
    qsizetype end = held;
    qsizetype startsBefore = held;
    qsizetype resume = held;
    if (!m_last && bounded) {
        end = held - std::max(longest, TextAhead) + longest;
        startsBefore = end;
        resume = end - longest + 1;
    } else if (!m_last) {
        // A match as long as its line is judged on whole lines: the search ends at a line end
        // (only a line longer than TextAhead is cut elsewhere).
        const qsizetype limit = held - TextAhead;
        const qsizetype cut = qsizetype(
            LineText::afterLastLineEnd(reinterpret_cast<const char16_t *>(haystack.constData()), from, limit));
        end = cut >= 0 ? cut : held;
        startsBefore = cut >= 0 ? cut : limit;
        resume = startsBefore;
    }
    // Until the text ends, fewer units than a match needs are not searched.
    const bool searched = from < startsBefore && end - from >= (bounded && !m_last ? longest : 1);
    MatchSpan match = searched ? matcher.findInText(QStringView(haystack).left(end), from, m_last) : MatchSpan{};
    m_abandonedLines += match.abandonedLines;
    if (match.start >= startsBefore)
        match = MatchSpan{};
    if (!match.found()) {
        if (m_last)
            m_done = true;
        else
            m_from = m_base + std::max(from, resume);
        return false;
    }
    const qint64 index = m_base + match.start;
    countLinesThrough(index);
    hit.line = m_lineNo;
    hit.column = std::max<qint64>(0, index + 1 - m_lineStart);
    hit.position = index + 1;
    hit.length = match.length;
    const qint64 start = m_window.place(index, match.length, m_lineStart);
    if (start >= 0) {
        qsizetype textFrom = qsizetype(m_lineStart + start - m_base);
        const qsizetype asked = textFrom;
        m_lineText = LineText::textFrom(m_text, textFrom);
        if (textFrom != asked)
            m_window.startedLater();
    }
    hit.lineText = m_lineText;
    m_from = m_base + matcher.nextSearchFrom(match);
    return true;
}

// Counts the line ends of the units up to and including index, as TextScanner does.
void StreamTextScanner::countLinesThrough(qint64 index)
{
    if (index < m_counted)
        return;
    const char16_t *u = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype held = m_text.size();
    char16_t before = m_beforeCounted;
    for (qsizetype k = qsizetype(m_counted - m_base); k <= qsizetype(index - m_base); ++k) {
        const char16_t c = u[k];
        if (c > u'\r' || (c != u'\r' && c != u'\n')) {
            before = c;
            continue;
        }
        if (c == u'\r' || before != u'\r')
            ++m_lineNo;
        // A CR that an LF follows ends its line after the LF.
        m_lineStart = m_base + ((c == u'\r' && k + 1 < held && u[k + 1] == u'\n') ? k + 2 : k + 1);
        before = c;
    }
    m_beforeCounted = before;
    m_counted = index + 1;
}

// Drops the units before index, once that is worth moving the rest for.
void StreamTextScanner::dropBefore(qint64 index)
{
    // The last unit stays: a CR at the end still needs the unit after it.
    const qint64 n = std::min<qint64>(index - m_base, m_text.size() - 1);
    if (n <= 0 || (n < DropUnits && n < m_text.size() / 2))
        return;
    countLinesThrough(m_base + n - 1);
    m_text.remove(0, qsizetype(n));
    if (m_key.matcher().matchesFoldedText())
        m_folded.remove(0, qsizetype(std::min<qint64>(n, m_folded.size())));
    m_base += n;
}

qint64 StreamTextScanner::bytesHeld() const
{
    return qint64(m_text.capacity() + m_folded.capacity() + m_lineText.size()) * qint64(sizeof(char16_t));
}
