#pragma once

#include "CompareMode.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>

// Where a match lies: its first byte or code unit and how many it spans.
struct MatchSpan
{
    qsizetype start = -1;
    qsizetype length = 0;
    bool found() const { return start >= 0; }
};

// Finds the matches of one keyword in one compare mode, for both paths of the scan: raw
// UTF-8 bytes (findInBytes) and decoded UTF-16 text (findInText). Made once per search and
// shared read-only by the threads that scan; each call is one search over a window, so a
// mode's dispatch costs one call per match, never one per byte.
class KeywordMatcher
{
public:
    // A match may be as long as its line (a pattern of no fixed length).
    static constexpr qsizetype UnboundedInLine = -1;

    virtual ~KeywordMatcher() = default;

    // false: this keyword cannot be matched in raw UTF-8 (its files are decoded and
    // searched as text).
    virtual bool searchesBytes() const = 0;
    // The first match in data[0, n) that starts at from or later and lies wholly in it;
    // the bytes are valid UTF-8. Only when searchesBytes().
    virtual MatchSpan findInBytes(const char *data, size_t n, size_t from) const = 0;

    // Whether findInText expects the text case-folded (CaseFold, as long as the original).
    virtual bool matchesFoldedText() const = 0;
    // The first match in text that starts at from or later and lies wholly in it.
    virtual MatchSpan findInText(QStringView text, qsizetype from) const = 0;

    // The longest match, in UTF-8 bytes and in UTF-16 units, for the overlap that a window
    // hands on to the next one; UnboundedInLine when that is its line.
    virtual qsizetype longestMatchBytes() const = 0;
    virtual qsizetype longestMatchUnits() const = 0;

    // The matcher for keyWord in mode (an empty keyword matches nothing).
    static std::shared_ptr<const KeywordMatcher> create(const QString &keyWord, CompareMode mode);
};
