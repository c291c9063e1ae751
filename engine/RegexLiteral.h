#pragma once

#include <QList>
#include <QString>

// What a regular expression's text tells before it is matched: the literals that every match
// must hold (a byte prefilter looks for them first) and whether it names a line end.
namespace RegexLiteral {

struct Literal
{
    QString text;
    // Letter case does not count for it (the toggle or an inline (?i)).
    bool caseless = false;
};

// Literals one of which every match of pattern holds, e.g. "mutex_" for mutex_(lock|unlock)\(
// or "spin_lock" and "mutex_lock" for spin_lock|mutex_lock; empty when none is known. Only
// literals a byte search can show: a caseless one is ASCII, with no letter that a character
// beyond ASCII folds to (k: KELVIN SIGN). Conservative: a construct it does not follow gives
// nothing. pattern must compile.
QList<Literal> requiredLiterals(const QString &pattern, bool caseless);

// The index in pattern of the first line end it names outside a character class (\n, \r,
// \R, or a CR or LF itself), -1 when there is none. A match never holds a line end: such a
// pattern is refused rather than left to find less than it says.
qsizetype lineEndNamed(const QString &pattern);

// Whether a match of pattern may depend on what follows its line: a lookahead, a condition,
// \z or \Z, a verb. Such a pattern is matched against each line alone.
bool looksPastItsEnd(const QString &pattern);

} // namespace RegexLiteral
