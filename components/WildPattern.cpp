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
    m_PathTerms = m_PathTerms || m_Terms.back().isPathTerm();
}

bool WildPattern::matches(QStringView path, QStringView name) const
{
    if (m_Terms.empty())
        return true; // no pattern: every name
    const auto termMatches = [&](const WildTerm &term) { return term.matches(term.isPathTerm() ? path : name); };
    bool result = termMatches(m_Terms.front());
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
        const bool term = termMatches(m_Terms[k + 1]);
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

namespace {

// Three-valued logic: Unknown stands for "true for some files, false for others".
Decided negated(Decided a)
{
    return a == Decided::Unknown ? a : (a == Decided::True ? Decided::False : Decided::True);
}

Decided either(Decided a, Decided b)
{
    if (a == Decided::True || b == Decided::True)
        return Decided::True;
    return a == Decided::False && b == Decided::False ? Decided::False : Decided::Unknown;
}

Decided both(Decided a, Decided b)
{
    return negated(either(negated(a), negated(b)));
}

Decided differ(Decided a, Decided b)
{
    if (a == Decided::Unknown || b == Decided::Unknown)
        return Decided::Unknown;
    return a != b ? Decided::True : Decided::False;
}

} // namespace

bool WildPattern::mayMatchBelow(QStringView folderPath) const
{
    if (!m_PathTerms)
        return true;
    // A name term is taken as Unknown: below a folder there may be every name.
    const auto termBelow = [folderPath](const WildTerm &term) {
        return term.isPathTerm() ? term.forEveryLonger(folderPath) : Decided::Unknown;
    };
    Decided result = termBelow(m_Terms.front());
    for (size_t k = 0; k < m_Operators.size(); ++k) {
        const Decided term = termBelow(m_Terms[k + 1]);
        switch (m_Operators[k]) {
        case Operator::Or:            result = either(result, term); break;
        case Operator::Xor:           result = differ(result, term); break;
        case Operator::OrNot:         result = either(result, negated(term)); break;
        case Operator::And:           result = both(result, term); break;
        case Operator::AndNot:        result = both(result, negated(term)); break;
        case Operator::Equivalent:    result = negated(differ(result, term)); break;
        case Operator::EquivalentNot: result = differ(result, term); break;
        case Operator::Implies:       result = either(negated(result), term); break;
        case Operator::ImpliesNot:    result = either(negated(result), negated(term)); break;
        }
    }
    return result != Decided::False;
}
