#pragma once

#include "KeywordMatcher.h"
#include "LiteralMatcher.h"

#include <QByteArray>
#include <QString>

// A keyword matched as a whole word: an occurrence of it (exactly, or with letter case
// ignored, as LiteralMatcher finds them) counts only when the character before it and the one
// after it, where there is one, are not word characters (WordCharacters). Occurrences are as
// long as the keyword and may overlap, as plain ones do.
class WholeWordMatcher final : public KeywordMatcher
{
public:
    // As LiteralMatcher's.
    WholeWordMatcher(const QString &pattern, const QByteArray &needle, bool caseless);

    bool searchesBytes() const override { return m_literal.searchesBytes(); }
    MatchSpan findInBytes(const char *data, size_t n, size_t from, bool textEnds) const override;
    bool matchesFoldedText() const override { return m_literal.matchesFoldedText(); }
    MatchSpan findInText(QStringView text, qsizetype from, bool textEnds) const override;
    // The keyword and the character after it (4 bytes, 2 units at most).
    qsizetype longestMatchBytes() const override { return m_literal.longestMatchBytes() + 4; }
    qsizetype longestMatchUnits() const override { return m_literal.longestMatchUnits() + 2; }

private:
    const LiteralMatcher m_literal;
};
