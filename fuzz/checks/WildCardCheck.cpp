#include "FuzzChecks.h"
#include "FuzzInput.h"

#include <CWildCard.h>

#include <QChar>

#include <vector>

namespace FuzzChecks {

namespace {

// Code points of a text; a lone surrogate is a character of its own.
std::vector<char32_t> codePoints(const QString &text, bool fold)
{
    std::vector<char32_t> out;
    for (qsizetype k = 0; k < text.size(); ++k) {
        char32_t c = text[k].unicode();
        if (text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[k], text[k + 1]);
            ++k;
        }
        out.push_back(fold ? QChar::toCaseFolded(c) : c);
    }
    return out;
}

// A plain dynamic-programming matcher for terms made of literals, '?' and '*' only: slow and
// obviously right, to hold the fast matcher to. A term ending in ".*" also matches the names
// that the part before it matches whole ("readme.*" takes "readme").
class ReferenceTerm
{
public:
    ReferenceTerm(const QString &term, bool ignoreCase)
    {
        // A run of stars is one star ("readme.**" is "readme.*").
        for (char32_t c : codePoints(term, ignoreCase)) {
            if (c != U'*' || m_Term.empty() || m_Term.back() != U'*')
                m_Term.push_back(c);
        }
    }

    bool matches(const std::vector<char32_t> &name) const
    {
        const size_t m = m_Term.size();
        if (matches(name, m))
            return true;
        return m >= 2 && m_Term[m - 1] == U'*' && m_Term[m - 2] == U'.' && matches(name, m - 2);
    }

private:
    bool matches(const std::vector<char32_t> &name, size_t m) const
    {
        // row[j]: the first i pattern characters match the first j name characters.
        std::vector<char> row(name.size() + 1, 0);
        row[0] = 1;
        for (size_t i = 0; i < m; ++i) {
            std::vector<char> next(name.size() + 1, 0);
            const char32_t p = m_Term[i];
            if (p == U'*') {
                char any = 0;
                for (size_t j = 0; j <= name.size(); ++j) {
                    any = any || row[j];
                    next[j] = any;
                }
            } else {
                for (size_t j = 1; j <= name.size(); ++j)
                    next[j] = row[j - 1] && (p == U'?' || p == name[j - 1]);
            }
            row.swap(next);
        }
        return row[name.size()];
    }

    std::vector<char32_t> m_Term;
};

constexpr const char *operatorTexts[] = {" \\oo ", " \\ox ", " \\on ", " \\ao ", " \\an ",
                                         " \\eo ", " \\en ", " \\io ", " \\in "};

bool combine(int op, bool a, bool b)
{
    switch (op) {
    case 0: return a || b;
    case 1: return a != b;
    case 2: return a || !b;
    case 3: return a && b;
    case 4: return a && !b;
    case 5: return a == b;
    case 6: return a == !b;
    case 7: return !a || b;
    default: return !a || !b;
    }
}

bool plain(const QString &term)
{
    return !term.contains(u'[') && !term.contains(u'\\');
}

} // namespace

bool wildCard(const std::uint8_t *data, std::size_t size, QString &why)
{
    FuzzInput input(data, size);
    const bool ignoreCase = input.flag(0);
    const int op = (size > 0 ? (data[0] >> 1) & 0x0f : 15);
    const QString first = input.nextString();
    const QString second = input.nextString();
    const QString name = input.nextString();
    const bool joined = op < 9;
    const QString pattern = joined ? first + QLatin1String(operatorTexts[op]) + second : first;

    CWildCard matcher;
    matcher.setOption(ignoreCase);
    matcher.setWildCard(pattern);
    if (matcher.WildCard() != pattern) {
        why = QStringLiteral("the pattern does not read back as set");
        return false;
    }
    matcher.setTarget(name);
    const bool result = matcher.IsMatch();

    // The same answer again, also after another name and from a fresh matcher.
    matcher.setTarget(name + QStringLiteral("x"));
    (void)matcher.IsMatch();
    matcher.setTarget(name);
    CWildCard fresh;
    fresh.setOption(ignoreCase);
    fresh.setWildCard(pattern);
    fresh.setTarget(name);
    if (matcher.IsMatch() != result || fresh.IsMatch() != result) {
        why = QStringLiteral("the same pattern and name give different answers");
        return false;
    }

    if (!plain(first) || (joined && !plain(second)))
        return true;

    // Patterns of literals, '?' and '*' (and one operator) against the reference matcher.
    const std::vector<char32_t> folded = codePoints(name, ignoreCase);
    bool want = true;
    const bool hasFirst = !first.isEmpty();
    const bool hasSecond = joined && !second.isEmpty();
    if (hasFirst && hasSecond)
        want = combine(op, ReferenceTerm(first, ignoreCase).matches(folded),
                       ReferenceTerm(second, ignoreCase).matches(folded));
    else if (hasFirst)
        want = ReferenceTerm(first, ignoreCase).matches(folded);
    else if (hasSecond)
        want = ReferenceTerm(second, ignoreCase).matches(folded);
    if (result != want) {
        why = QStringLiteral("pattern \"%1\" (case %2) against \"%3\": %4, want %5")
                  .arg(pattern, ignoreCase ? QStringLiteral("ignored") : QStringLiteral("counts"), name,
                       result ? QStringLiteral("match") : QStringLiteral("no match"),
                       want ? QStringLiteral("match") : QStringLiteral("no match"));
        return false;
    }
    return true;
}

} // namespace FuzzChecks
