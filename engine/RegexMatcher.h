#pragma once

#include "KeywordMatcher.h"
#include "KeywordMode.h"

#include <QString>

#include <memory>
#include <optional>

// A keyword that is a regular expression (PCRE2 syntax, Unicode: \w, \d, \b and the classes
// know every script; letter case as the toggle says). UTF-8 bytes are matched as they are and
// decoded text as UTF-16, by the same expression compiled for each. A match lies within one
// line (lines end at CR LF, LF or CR, as the scan counts them); ^ and $ are a line's start and
// end; matches are found leftmost-first and do not overlap; an empty match is no match. Each
// match's work is bounded: a line where the bound is reached is given up and counted
// (MatchSpan::abandonedLines), so no pattern can stall a search.
class RegexMatcher final : public KeywordMatcher
{
public:
    // The compiled expression, or nullptr and *problem (when given) saying what is wrong and
    // where in pattern.
    static std::shared_ptr<const RegexMatcher> compile(const QString &pattern, bool caseless, KeywordProblem *problem = nullptr);
    ~RegexMatcher() override;

    bool searchesBytes() const override { return true; }
    MatchSpan findInBytes(const char *data, size_t n, size_t from, bool textEnds) const override;
    bool matchesFoldedText() const override { return false; }
    MatchSpan findInText(QStringView text, qsizetype from, bool textEnds) const override;
    qsizetype longestMatchBytes() const override { return UnboundedInLine; }
    qsizetype longestMatchUnits() const override { return UnboundedInLine; }
    qsizetype nextSearchFrom(const MatchSpan &match) const override { return match.start + match.length; }

private:
    struct Compiled;
    explicit RegexMatcher(std::unique_ptr<Compiled> compiled);

    std::unique_ptr<Compiled> m_compiled;
};
