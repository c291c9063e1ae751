/*
 * Finds a fixed keyword in bytes through a prepared searcher or in text through indexOf, giving a
 * default MatchSpan when nothing is found.
 */
#include "LiteralMatcher.h"

LiteralMatcher::LiteralMatcher(const QString &pattern, const QByteArray &needle, bool caseless)
    : m_pattern(pattern)
    , m_needle(needle)
    , m_caseless(caseless)
    , m_searcher(m_needle, caseless, ByteSearcher::chooseFilter(m_needle, caseless))
{
}

MatchSpan LiteralMatcher::findInBytes(const char *data, size_t n, size_t from, bool) const
{
    const std::ptrdiff_t at = m_searcher.find(data, n, from);
    return at < 0 ? MatchSpan{} : MatchSpan{qsizetype(at), m_needle.size()};
}

MatchSpan LiteralMatcher::findInText(QStringView text, qsizetype from, bool) const
{
    // indexOf finds an empty pattern at from itself, which would be a match of no length.
    if (m_pattern.isEmpty())
        return {};
    const qsizetype at = text.indexOf(m_pattern, from, Qt::CaseSensitive);
    return at < 0 ? MatchSpan{} : MatchSpan{at, m_pattern.size()};
}
