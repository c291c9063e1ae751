#include "WildPattern.h"

WildPattern::WildPattern(QStringView pattern, bool ignoreCase)
{
    // Operators are found first, in the plain text, so they also split a '[' from its ']'.
    bool hasOperator = false;
    Operator pending = Operator::Or;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < pattern.size()) {
        Operator op;
        if (operatorAt(pattern, i, op)) {
            addTerm(pattern.mid(start, i - start), hasOperator, pending, ignoreCase);
            hasOperator = true;
            pending = op;
            i += 5;
            start = i;
        } else {
            ++i;
        }
    }
    addTerm(pattern.mid(start), hasOperator, pending, ignoreCase);
}

// An operator is exactly five characters: a space, a backslash, two letters, a space.
bool WildPattern::operatorAt(QStringView pattern, qsizetype i, Operator &op)
{
    if (i + 5 > pattern.size() || pattern[i] != u' ' || pattern[i + 1] != u'\\' || pattern[i + 4] != u' ')
        return false;
    static constexpr struct {
        char16_t first;
        char16_t second;
        Operator op;
    } codes[] = {
        {u'o', u'o', Operator::Or},         {u'o', u'x', Operator::Xor},
        {u'o', u'n', Operator::OrNot},      {u'a', u'o', Operator::And},
        {u'a', u'n', Operator::AndNot},     {u'e', u'o', Operator::Equivalent},
        {u'e', u'n', Operator::EquivalentNot}, {u'i', u'o', Operator::Implies},
        {u'i', u'n', Operator::ImpliesNot},
    };
    for (const auto &code : codes) {
        if (pattern[i + 2] == code.first && pattern[i + 3] == code.second) {
            op = code.op;
            return true;
        }
    }
    return false;
}

// An empty term is left out together with the operator before it (or, for the first term,
// the one after it): a pattern ending in an operator means the pattern before it, and of two
// operators in a row the later one counts.
void WildPattern::addTerm(QStringView text, bool hasOperator, Operator op, bool ignoreCase)
{
    if (text.isEmpty())
        return;
    if (!m_Terms.empty() && hasOperator)
        m_Operators.push_back(op);
    m_Terms.emplace_back(text, ignoreCase);
}

bool WildPattern::matches(QStringView name) const
{
    if (m_Terms.empty())
        return true; // no pattern: every name
    bool result = m_Terms.front().matches(name);
    for (size_t k = 0; k < m_Operators.size(); ++k) {
        const Operator op = m_Operators[k];
        // Skip the term when the result so far already decides the outcome.
        switch (op) {
        case Operator::Or:
        case Operator::OrNot:
            if (result)
                continue;
            break;
        case Operator::And:
        case Operator::AndNot:
            if (!result)
                continue;
            break;
        case Operator::Implies:
        case Operator::ImpliesNot:
            if (!result) {
                result = true;
                continue;
            }
            break;
        default:
            break;
        }
        const bool term = m_Terms[k + 1].matches(name);
        switch (op) {
        case Operator::Or:            result = result || term; break;
        case Operator::Xor:           result = result != term; break;
        case Operator::OrNot:         result = result || !term; break;
        case Operator::And:           result = result && term; break;
        case Operator::AndNot:        result = result && !term; break;
        case Operator::Equivalent:    result = result == term; break;
        case Operator::EquivalentNot: result = result == !term; break;
        case Operator::Implies:       result = !result || term; break;
        case Operator::ImpliesNot:    result = !result || !term; break;
        }
    }
    return result;
}
