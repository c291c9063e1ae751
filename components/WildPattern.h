#pragma once

#include "WildTerm.h"

#include <QStringView>

#include <vector>

// A whole wildcard pattern: terms joined by operators (" \oo ", " \an ", ...), evaluated left
// to right without precedence. Immutable once built, so any number of threads may match with it.
class WildPattern
{
public:
    WildPattern(QStringView pattern, bool ignoreCase);

    bool matches(QStringView name) const;

private:
    enum class Operator { Or, Xor, OrNot, And, AndNot, Equivalent, EquivalentNot, Implies, ImpliesNot };

    static bool operatorAt(QStringView pattern, qsizetype i, Operator &op);
    void addTerm(QStringView text, bool hasOperator, Operator op, bool ignoreCase);

    std::vector<WildTerm> m_Terms;
    // m_Operators[k] joins the result of the terms before it with m_Terms[k + 1].
    std::vector<Operator> m_Operators;
};
