#include "RegexLiteral.h"

#include "CaseFold.h"

#include <array>
#include <optional>

namespace {

// More alternatives than this cost the prefilter more passes than matching the expression.
constexpr qsizetype MaxAlternatives = 4;

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// ASCII letters that some character beyond ASCII folds to: a caseless byte search for them
// would miss that character.
const std::array<bool, 128> &foldTargets()
{
    static const std::array<bool, 128> targets = [] {
        std::array<bool, 128> t{};
        for (const auto &[cp, ascii] : CaseFold::foldsIntoAscii())
            t[size_t(ascii) & 0x7F] = true;
        return t;
    }();
    return targets;
}

bool byteSearchable(QChar c, bool caseless)
{
    return !caseless || (c.unicode() < 0x80 && !foldTargets()[QChar::toCaseFolded(c.unicode())]);
}

// The longest part of literal that a byte search can find: all of it when letter case counts;
// a caseless one loses the characters it cannot show.
RegexLiteral::Literal searchablePart(const RegexLiteral::Literal &literal)
{
    if (!literal.caseless)
        return literal;
    qsizetype bestAt = 0;
    qsizetype bestSize = 0;
    qsizetype at = 0;
    for (qsizetype i = 0; i <= literal.text.size(); ++i) {
        if (i < literal.text.size() && byteSearchable(literal.text.at(i), true))
            continue;
        if (i - at > bestSize) {
            bestAt = at;
            bestSize = i - at;
        }
        at = i + 1;
    }
    return RegexLiteral::Literal{literal.text.mid(bestAt, bestSize), true};
}

// How much a set of literals narrows a search: its shortest member in UTF-8 bytes.
qsizetype score(const QList<RegexLiteral::Literal> &set)
{
    if (set.isEmpty())
        return 0;
    qsizetype least = -1;
    for (const RegexLiteral::Literal &literal : set) {
        const qsizetype bytes = literal.text.toUtf8().size();
        least = least < 0 ? bytes : std::min(least, bytes);
    }
    return least;
}

// Where a construct that is no literal ends, with no knowledge of what it matches.
class Skipper
{
public:
    explicit Skipper(const QString &pattern)
        : m_p(pattern)
    {
    }

    // i at '[': the index after the class's ']', or nullopt.
    std::optional<qsizetype> classEnd(qsizetype i) const
    {
        ++i;
        if (at(i) == u'^')
            ++i;
        if (at(i) == u']')
            ++i; // a ']' first is a member
        while (i < m_p.size()) {
            const char16_t c = at(i);
            if (c == u']')
                return i + 1;
            if (c == u'\\' && at(i + 1) == u'Q') {
                const qsizetype end = m_p.indexOf(QLatin1String("\\E"), i + 2);
                if (end < 0)
                    return std::nullopt;
                i = end + 2;
            } else if (c == u'\\') {
                i += 2;
            } else if (c == u'[' && at(i + 1) == u':') {
                const qsizetype end = m_p.indexOf(QLatin1String(":]"), i + 2);
                i = end < 0 ? i + 1 : end + 2;
            } else {
                ++i;
            }
        }
        return std::nullopt;
    }

    // i at the character after a backslash that starts an escape of no literal (\d, \x{41},
    // \g{1}, ...): the index after the escape, or nullopt.
    std::optional<qsizetype> escapeEnd(qsizetype i) const
    {
        const char16_t c = at(i);
        ++i;
        switch (c) {
        case u'x':
        case u'o':
        case u'p':
        case u'P':
        case u'N':
            if (at(i) == u'{')
                return closing(i, u'}');
            if (c == u'x') {
                for (int k = 0; k < 2 && isHex(at(i)); ++k)
                    ++i;
            } else if (c == u'p' || c == u'P') {
                ++i;
            }
            return i;
        case u'c':
            return i + 1;
        case u'g':
        case u'k':
            if (at(i) == u'{')
                return closing(i, u'}');
            if (at(i) == u'<')
                return closing(i, u'>');
            if (at(i) == u'\'')
                return closing(i, u'\'');
            if (at(i) == u'+' || at(i) == u'-')
                ++i;
            break;
        default:
            break;
        }
        while (isDigit(c) && isDigit(at(i)))
            ++i;
        while ((c == u'g') && isDigit(at(i)))
            ++i;
        return i;
    }

    char16_t at(qsizetype i) const { return i < m_p.size() ? m_p.at(i).unicode() : u'\0'; }

private:
    static bool isHex(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

    std::optional<qsizetype> closing(qsizetype i, char16_t delimiter) const
    {
        const qsizetype end = m_p.indexOf(QChar(delimiter), i + 1);
        return end < 0 ? std::nullopt : std::optional<qsizetype>(end + 1);
    }

    const QString &m_p;
};

// Whether the escape whose letter starts text is CR or LF: \n, \r, \R, or the code written
// out (\x0a, \x{d}, \012, \o{15}, \cJ, \N{U+000A}).
bool escapeNamesLineEnd(QStringView text)
{
    const auto isLineEndCode = [](QStringView digits, int base) {
        bool ok = false;
        const uint code = digits.toUInt(&ok, base);
        return ok && (code == 0x0A || code == 0x0D);
    };
    const auto braced = [&](qsizetype open, int base) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        return close > open && isLineEndCode(text.mid(open + 1, close - open - 1), base);
    };
    if (text.isEmpty())
        return false;
    switch (text.at(0).unicode()) {
    case u'n':
    case u'r':
    case u'R':
        return true;
    case u'x': {
        if (text.mid(1).startsWith(QLatin1Char('{')))
            return braced(1, 16);
        QStringView hex = text.mid(1, 2);
        qsizetype length = 0;
        while (length < hex.size() && QStringView(u"0123456789abcdefABCDEF").contains(hex.at(length)))
            ++length;
        return length > 0 && isLineEndCode(hex.first(length), 16);
    }
    case u'o':
        return text.mid(1).startsWith(QLatin1Char('{')) && braced(1, 8);
    case u'0': {
        qsizetype length = 1;
        while (length < 3 && length < text.size() && text.at(length) >= QLatin1Char('0') && text.at(length) <= QLatin1Char('7'))
            ++length;
        return isLineEndCode(text.first(length), 8);
    }
    case u'c':
        return text.size() > 1 && (text.at(1).toUpper() == QLatin1Char('J') || text.at(1).toUpper() == QLatin1Char('M'));
    case u'N':
        return text.mid(1).startsWith(QLatin1String("{U+")) && braced(3, 16);
    default:
        return false;
    }
}

// The first index outside character classes where test(index, quoted) holds (quoted: inside
// \Q...\E), -1 when none. An escape is tested at its backslash and stepped over whole.
template <class Test>
qsizetype firstOutsideClasses(const QString &pattern, Test test)
{
    const Skipper skip(pattern);
    for (qsizetype i = 0; i < pattern.size();) {
        const char16_t c = skip.at(i);
        if (c == u'[') {
            const std::optional<qsizetype> end = skip.classEnd(i);
            if (!end)
                return -1;
            i = *end;
        } else if (c == u'\\' && skip.at(i + 1) == u'Q') {
            const qsizetype end = pattern.indexOf(QLatin1String("\\E"), i + 2);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            for (qsizetype k = i + 2; k < stop; ++k) {
                if (test(k, true))
                    return k;
            }
            i = end < 0 ? stop : end + 2;
        } else {
            if (test(i, false))
                return i;
            i += c == u'\\' ? 2 : 1;
        }
    }
    return -1;
}

// A recursive descent over the pattern that follows literals, groups, alternatives and
// quantifiers. A run is a stretch of literal characters that every match of its sequence
// holds one after the other; the best run or group of a sequence is its candidate.
class LiteralParser
{
public:
    using Set = QList<RegexLiteral::Literal>;

    LiteralParser(const QString &pattern, bool caseless)
        : m_p(pattern)
        , m_skip(pattern)
        , m_caseless(caseless)
    {
    }

    Set parse()
    {
        if (m_p.contains(QLatin1String("(*")))
            return {}; // verbs such as (*CR) change what the rest means
        Set set = alternation();
        return m_failed || m_i != m_p.size() ? Set() : set;
    }

private:
    struct Run
    {
        QString text;
        bool caseless = false;
    };

    struct Quantifier
    {
        qsizetype min = 1;
        bool single = true; // exactly once
    };

    // Branches up to the ')' that closes the group or the pattern's end; the inline options
    // set in one branch hold for the later ones, as PCRE2 has it.
    Set alternation()
    {
        const bool caselessBefore = m_caseless;
        Set all;
        bool complete = true;
        for (;;) {
            Set branch = sequence();
            if (branch.isEmpty())
                complete = false;
            all += branch;
            if (m_failed || m_skip.at(m_i) != u'|')
                break;
            ++m_i;
        }
        m_caseless = caselessBefore;
        if (!complete || all.size() > MaxAlternatives)
            return {};
        return all;
    }

    Set sequence()
    {
        Set best;
        qsizetype bestScore = 0;
        Run run;
        const auto consider = [&](const Set &set) {
            const qsizetype s = score(set);
            if (s > bestScore) {
                best = set;
                bestScore = s;
            }
        };
        const auto flush = [&] {
            if (!run.text.isEmpty())
                consider({searchablePart(RegexLiteral::Literal{run.text, run.caseless})});
            run = Run();
        };
        const auto append = [&](const QString &chars) {
            run.text += chars;
            run.caseless = run.caseless || m_caseless;
        };

        while (!m_failed && m_i < m_p.size()) {
            const char16_t c = m_skip.at(m_i);
            if (c == u'|' || c == u')')
                break;
            if (c == u'(') {
                std::optional<Set> group = this->group();
                flush();
                if (!group)
                    continue; // options alone, a comment
                const Quantifier q = quantifier();
                if (q.min > 0)
                    consider(*group);
                continue;
            }
            std::optional<QString> literal = literalAt();
            if (m_failed)
                break;
            // \Q\E and a lone \E are nothing: a quantifier after them belongs to what came
            // before (and is refused at the next turn).
            if (literal && literal->isEmpty())
                continue;
            const Quantifier q = quantifier();
            if (!literal) {
                flush();
                continue;
            }
            // \Qabc\E? makes the c alone optional.
            if (q.min == 0 || !q.single) {
                const QString kept = literal->left(literal->size() - lastCharUnits(*literal));
                if (!kept.isEmpty())
                    append(kept);
                if (q.min > 0)
                    append(literal->right(lastCharUnits(*literal)));
                flush();
            } else {
                append(*literal);
            }
        }
        flush();
        return best;
    }

    static qsizetype lastCharUnits(const QString &text)
    {
        return text.size() >= 2 && text.back().isLowSurrogate() && text.at(text.size() - 2).isHighSurrogate() ? 2 : 1;
    }

    // At m_i: literal characters (one, or a \Q...\E stretch), nullopt for an atom that is no
    // literal (a class, an escape such as \d, ., ^, $); m_i moves past it.
    std::optional<QString> literalAt()
    {
        const char16_t c = m_skip.at(m_i);
        if (c == u'[') {
            const std::optional<qsizetype> end = m_skip.classEnd(m_i);
            if (!end)
                m_failed = true;
            else
                m_i = *end;
            return std::nullopt;
        }
        if (c == u'.' || c == u'^' || c == u'$') {
            ++m_i;
            return std::nullopt;
        }
        if (c == u'*' || c == u'+' || c == u'?' || c == u'{') {
            m_failed = true; // a quantifier with nothing before it, or { as PCRE2 versions read it differently
            return std::nullopt;
        }
        if (c != u'\\') {
            const qsizetype units = QChar(c).isHighSurrogate() && m_i + 1 < m_p.size() ? 2 : 1;
            const QString chars = m_p.mid(m_i, units);
            m_i += units;
            return chars;
        }
        const char16_t e = m_skip.at(m_i + 1);
        if (e == u'Q') {
            qsizetype end = m_p.indexOf(QLatin1String("\\E"), m_i + 2);
            const qsizetype stop = end < 0 ? m_p.size() : end;
            const QString chars = m_p.mid(m_i + 2, stop - m_i - 2);
            m_i = end < 0 ? stop : end + 2;
            return chars;
        }
        if (e == u'E') {
            m_i += 2;
            return QString();
        }
        if (e < 0x80 && !isAsciiAlnum(e) && m_i + 1 < m_p.size()) {
            m_i += 2;
            return QString(QChar(e));
        }
        const std::optional<qsizetype> end = m_skip.escapeEnd(m_i + 1);
        if (!end)
            m_failed = true;
        else
            m_i = *end;
        return std::nullopt;
    }

    // At m_i: a quantifier for the atom before, or none (exactly once); m_i moves past it.
    Quantifier quantifier()
    {
        Quantifier q;
        const char16_t c = m_skip.at(m_i);
        if (c == u'?' || c == u'*') {
            q = Quantifier{0, false};
            ++m_i;
        } else if (c == u'+') {
            q = Quantifier{1, false};
            ++m_i;
        } else if (c == u'{') {
            // {n}, {n,} or {n,m}; anything else PCRE2 versions read differently.
            qsizetype i = m_i + 1;
            qsizetype min = 0;
            qsizetype digits = 0;
            while (isDigit(m_skip.at(i)) && digits < 6) {
                min = min * 10 + (m_skip.at(i) - u'0');
                ++i;
                ++digits;
            }
            bool single = true;
            if (m_skip.at(i) == u',') {
                single = false;
                ++i;
                while (isDigit(m_skip.at(i)))
                    ++i;
            }
            if (digits == 0 || digits == 6 || m_skip.at(i) != u'}') {
                m_failed = true;
                return q;
            }
            m_i = i + 1;
            q = Quantifier{min, single && min == 1};
        } else {
            return q;
        }
        if (m_skip.at(m_i) == u'?' || m_skip.at(m_i) == u'+')
            ++m_i; // lazy or possessive
        return q;
    }

    // At m_i, a '(': the group's literals when it consumes what it matches (empty when it
    // holds none), nullopt for options alone or a comment; m_i moves past its ')'.
    std::optional<Set> group()
    {
        ++m_i;
        bool consuming = true;
        std::optional<bool> caseless;
        if (m_skip.at(m_i) == u'?') {
            ++m_i;
            const char16_t k = m_skip.at(m_i);
            if (k == u'#') {
                const qsizetype end = m_p.indexOf(QLatin1Char(')'), m_i);
                if (end < 0)
                    m_failed = true;
                m_i = end + 1;
                return std::nullopt;
            }
            if (k == u':' || k == u'|' || k == u'>') {
                ++m_i;
            } else if (k == u'=' || k == u'!') {
                ++m_i;
                consuming = false;
            } else if (k == u'<' && (m_skip.at(m_i + 1) == u'=' || m_skip.at(m_i + 1) == u'!')) {
                m_i += 2;
                consuming = false;
            } else if (k == u'<' || k == u'\'' || (k == u'P' && m_skip.at(m_i + 1) == u'<')) {
                const char16_t close = k == u'\'' ? u'\'' : u'>';
                const qsizetype end = m_p.indexOf(QChar(close), m_i + (k == u'P' ? 2 : 1));
                if (end < 0) {
                    m_failed = true;
                    return Set();
                }
                m_i = end + 1;
            } else {
                // Options: (?i) for the rest of this group, (?i:...) for a group of its own.
                bool on = true;
                bool now = m_caseless;
                for (;; ++m_i) {
                    const char16_t o = m_skip.at(m_i);
                    if (o == u'-') {
                        on = false;
                    } else if (o == u'i') {
                        now = on;
                    } else if (o == u'm' || o == u's' || o == u'n' || o == u'U' || o == u'J') {
                    } else if (o == u')' || o == u':') {
                        break;
                    } else {
                        m_failed = true; // (?x), recursion, conditions, ...: not followed here
                        return Set();
                    }
                }
                if (m_skip.at(m_i) == u')') {
                    ++m_i;
                    m_caseless = now;
                    return std::nullopt;
                }
                ++m_i;
                caseless = now;
            }
        }
        const bool caselessBefore = m_caseless;
        if (caseless)
            m_caseless = *caseless;
        Set inner = alternation();
        m_caseless = caselessBefore;
        if (m_failed || m_skip.at(m_i) != u')') {
            m_failed = true;
            return Set();
        }
        ++m_i;
        return consuming ? inner : Set();
    }

    const QString &m_p;
    const Skipper m_skip;
    qsizetype m_i = 0;
    bool m_caseless = false;
    bool m_failed = false;
};

} // namespace

namespace RegexLiteral {

QList<Literal> requiredLiterals(const QString &pattern, bool caseless)
{
    return LiteralParser(pattern, caseless).parse();
}

qsizetype lineEndNamed(const QString &pattern)
{
    return firstOutsideClasses(pattern, [&](qsizetype i, bool quoted) {
        const char16_t c = pattern.at(i).unicode();
        if (c == u'\n' || c == u'\r')
            return true;
        return !quoted && c == u'\\' && escapeNamesLineEnd(QStringView(pattern).mid(i + 1));
    });
}

bool looksPastItsEnd(const QString &pattern)
{
    const auto startsWith = [&](qsizetype i, const char *text) { return QStringView(pattern).mid(i).startsWith(QLatin1String(text)); };
    return firstOutsideClasses(pattern, [&](qsizetype i, bool quoted) {
               if (quoted)
                   return false;
               return startsWith(i, "(?=") || startsWith(i, "(?!") || startsWith(i, "(?(") || startsWith(i, "(*")
                      || startsWith(i, "\\z") || startsWith(i, "\\Z");
           })
           >= 0;
}

} // namespace RegexLiteral
