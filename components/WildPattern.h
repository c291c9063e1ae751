#pragma once

#include "WildTerm.h"

#include <QStringView>

#include <vector>

// A whole wildcard pattern: terms joined by operators (" \oo ", " \an ", ...), evaluated left
// to right without precedence. Terms holding a '/' test a file's path, the others its name.
// Immutable once built, so any number of threads may match with it.
class WildPattern
{
public:
    WildPattern(QStringView pattern, bool ignoreCase);

    // Every term tested against name as it is.
    bool matches(QStringView name) const { return matches(name, name); }
    // path: the file's path relative to the root, '/'-separated and beginning with '/', for
    // the path terms; name: its last part, for the others.
    bool matches(QStringView path, QStringView name) const;
    bool hasPathTerms() const { return m_PathTerms; }
    // false when no file below the folder can match, whatever its name, as the path terms
    // alone decide: folderPath is the folder's path as a file's path takes it, with '/' at
    // its end ("/src/drivers/").
    bool mayMatchBelow(QStringView folderPath) const;

private:
    enum class Operator { Or, Xor, OrNot, And, AndNot, Equivalent, EquivalentNot, Implies, ImpliesNot };

    static bool operatorAt(QStringView pattern, qsizetype i, Operator &op);
    void addTerm(QStringView text, bool hasOperator, Operator op, bool ignoreCase);

    std::vector<WildTerm> m_Terms;
    // m_Operators[k] joins the result of the terms before it with m_Terms[k + 1].
    std::vector<Operator> m_Operators;
    bool m_PathTerms = false;
};
