#pragma once

#include "ByteSearcher.h"
#include "KeywordMatcher.h"

#include <QByteArray>
#include <QString>

// A keyword matched as it is written: exactly, or with letter case ignored. Bytes go through
// the SIMD ByteSearcher (caseless: ASCII needles only, either case of a letter); text is
// compared with the keyword itself or, caseless, with its folding against folded text.
// Every match is as long as the keyword.
class LiteralMatcher final : public KeywordMatcher
{
public:
    // pattern: the keyword as compared (folded when caseless); needle: the bytes to look
    // for, empty when bytes cannot show the keyword.
    LiteralMatcher(const QString &pattern, const QByteArray &needle, bool caseless);

    bool searchesBytes() const override { return !m_needle.isEmpty(); }
    MatchSpan findInBytes(const char *data, size_t n, size_t from, bool textEnds) const override;
    bool matchesFoldedText() const override { return m_caseless; }
    MatchSpan findInText(QStringView text, qsizetype from, bool textEnds) const override;
    qsizetype longestMatchBytes() const override { return m_needle.size(); }
    qsizetype longestMatchUnits() const override { return m_pattern.size(); }

private:
    const QString m_pattern;
    const QByteArray m_needle;
    const bool m_caseless;
    const ByteSearcher m_searcher; // views m_needle
};
