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
    // Lines this call gave up because the pattern's work limit was reached there (a regular
    // expression that backtracks without end): the rest of each was not searched. Told with a
    // match and without one.
    qint32 abandonedLines = 0;
    bool found() const { return start >= 0; }
};

// Finds the matches of one keyword in one compare mode and keyword mode, for both paths of
// the scan: raw UTF-8 bytes (findInBytes) and decoded UTF-16 text (findInText). Made once per
// search and shared read-only by the threads that scan; each call is one search over a
// window, so a mode's dispatch costs one call per match, never one per byte.
//
// A window is data[0, n) or text: what lies before `from` is context (a match starts at from
// or later, but a word boundary or a look-behind may look back). textEnds tells whether the
// window's end is the end of the text; when it is not, the search ends with no match at the
// first candidate that would need to see past it (the scan offers it again in the next window,
// which holds what follows).
class KeywordMatcher
{
public:
    // A match may be as long as its line (a pattern of no fixed length). A scan hands such a
    // matcher windows that end at a line end or at the text's end (only a line longer than the
    // scan's window is cut elsewhere); its matches never hold a line end (CR or LF).
    static constexpr qsizetype UnboundedInLine = -1;

    virtual ~KeywordMatcher() = default;

    // false: this keyword cannot be matched in raw UTF-8 (its files are decoded and
    // searched as text).
    virtual bool searchesBytes() const = 0;
    // The first match in data[0, n) that starts at from or later and lies wholly in it;
    // the bytes are valid UTF-8. Only when searchesBytes().
    virtual MatchSpan findInBytes(const char *data, size_t n, size_t from, bool textEnds) const = 0;

    // Whether findInText expects the text case-folded (CaseFold, as long as the original).
    virtual bool matchesFoldedText() const = 0;
    // The first match in text that starts at from or later and lies wholly in it.
    virtual MatchSpan findInText(QStringView text, qsizetype from, bool textEnds) const = 0;

    // The longest stretch a match needs to be judged, in UTF-8 bytes and in UTF-16 units (the
    // match and what it must see after it), for the overlap that a window hands on to the
    // next one; UnboundedInLine when that is its line.
    virtual qsizetype longestMatchBytes() const = 0;
    virtual qsizetype longestMatchUnits() const = 0;

    // Where the search for the next match begins after match (bytes or units, as found):
    // plain and whole-word occurrences may overlap, so one after its start; a regular
    // expression's matches do not, so at its end.
    virtual qsizetype nextSearchFrom(const MatchSpan &match) const { return match.start + 1; }

};
