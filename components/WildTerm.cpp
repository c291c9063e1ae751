#include "WildTerm.h"

#include <QChar>

#include <algorithm>
#include <utility>

namespace {

// The code point at i and its length in code units; a lone surrogate is a character of its own.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype &length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    length = 1;
    return c.unicode();
}

qsizetype lengthAt(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

} // namespace

WildTerm::WildTerm(QStringView text, bool ignoreCase)
    : m_IgnoreCase(ignoreCase)
{
    compile(text);
}

void WildTerm::compile(QStringView text)
{
    const qsizetype n = text.size();
    // Once one '[' finds no closing ']', no later one can (the scan runs in the same escape
    // phase), so the rest are literal without scanning again: compiling stays linear.
    bool unclosedAhead = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'*') {
            if (m_Tokens.empty() || m_Tokens.back().kind != Kind::Star)
                m_Tokens.push_back({Kind::Star});
            ++i;
        } else if (c == u'?') {
            m_Tokens.push_back({Kind::Any});
            ++i;
        } else if (c == u'[') {
            qsizetype pos = i + 1;
            if (!unclosedAhead && parseSet(text, pos)) {
                i = pos;
                continue;
            }
            unclosedAhead = true;
            addLiteral(u'[');
            ++i;
        } else if (c == u'\\') {
            if (i + 1 < n) {
                qsizetype length = 0;
                addLiteral(codePointAt(text, i + 1, length));
                i += 1 + length;
            } else {
                addLiteral(u'\\'); // a trailing backslash stands for itself
                ++i;
            }
        } else {
            qsizetype length = 0;
            addLiteral(codePointAt(text, i, length));
            i += length;
        }
    }

    const qsizetype m = qsizetype(m_Tokens.size());
    m_OptionalExtension = m >= 2 && m_Tokens[m - 1].kind == Kind::Star
                          && m_Tokens[m - 2].kind == Kind::Literal && m_Tokens[m - 2].ch == U'.';
    const qsizetype core = m_OptionalExtension ? m - 2 : m;
    m_MatchesAll = core > 0 && std::all_of(m_Tokens.begin(), m_Tokens.begin() + core,
                                           [](const Token &t) { return t.kind == Kind::Star; });
    m_PathTerm = std::any_of(m_Tokens.begin(), m_Tokens.end(),
                             [](const Token &t) { return t.kind == Kind::Literal && t.ch == U'/'; });
}

// Reads a set whose '[' is just before pos. On success adds the token, moves pos past the ']'
// and returns true; returns false when the term ends before the set is closed.
bool WildTerm::parseSet(QStringView text, qsizetype &pos)
{
    const qsizetype n = text.size();
    qsizetype j = pos;
    Set set;
    if (j + 1 < n && text[j] == u'\\' && text[j + 1] == u'n') {
        set.negated = true;
        j += 2;
    }
    // One set character, '\' taking the next one literally; false when the text ends first.
    const auto readElement = [&](char32_t &out) {
        qsizetype length = 0;
        if (text[j] == u'\\') {
            if (j + 1 >= n)
                return false;
            out = codePointAt(text, j + 1, length);
            j += 1 + length;
        } else {
            out = codePointAt(text, j, length);
            j += length;
        }
        return true;
    };
    for (;;) {
        if (j >= n)
            return false;
        if (text[j] == u']') {
            ++j;
            break;
        }
        char32_t first = 0;
        if (!readElement(first))
            return false;
        char32_t last = first;
        // '-' makes a range unless it is the set's last character.
        if (j + 1 < n && text[j] == u'-' && text[j + 1] != u']') {
            ++j;
            if (!readElement(last))
                return false;
        }
        if (first > last)
            std::swap(first, last); // "z-a" is taken as "a-z"
        set.ranges.push_back({first, last, fold(first)});
    }
    m_Sets.push_back(std::move(set));
    m_Tokens.push_back({Kind::Set, 0, qsizetype(m_Sets.size()) - 1});
    pos = j;
    return true;
}

void WildTerm::addLiteral(char32_t c)
{
    m_Tokens.push_back({Kind::Literal, m_IgnoreCase ? fold(c) : c});
}

bool WildTerm::setMatches(const Set &set, char32_t c) const
{
    bool found = false;
    if (!m_IgnoreCase) {
        for (const Range &r : set.ranges) {
            if (c >= r.first && c <= r.last) {
                found = true;
                break;
            }
        }
    } else {
        // A single character compares folded, like a literal; a range matches when the
        // character or one of its case forms falls into it, so [a-z] takes 'Q' and [A-Z] 'q'.
        const char32_t folded = fold(c);
        const char32_t forms[] = {c, folded, QChar::toLower(c), QChar::toUpper(c)};
        for (const Range &r : set.ranges) {
            if (r.first == r.last) {
                found = folded == r.foldedFirst;
            } else {
                found = std::any_of(std::begin(forms), std::end(forms),
                                    [&r](char32_t x) { return x >= r.first && x <= r.last; });
            }
            if (found)
                break;
        }
    }
    return found != set.negated;
}

bool WildTerm::tokenMatches(const Token &token, char32_t c) const
{
    switch (token.kind) {
    case Kind::Literal:
        return (m_IgnoreCase ? fold(c) : c) == token.ch;
    case Kind::Any:
        return true;
    case Kind::Set:
        return setMatches(m_Sets[size_t(token.set)], c);
    case Kind::Star:
        break;
    }
    return false;
}

// Greedy match of the first tokenCount tokens against the whole name. Every token but '*'
// takes exactly one character, so on a mismatch only the last star needs to take one more
// character: an earlier star never has to give back what it took.
bool WildTerm::matchTokens(QStringView name, qsizetype tokenCount) const
{
    const qsizetype n = name.size();
    qsizetype p = 0;
    qsizetype s = 0;
    qsizetype starToken = -1;
    qsizetype starEnd = 0; // where the last star's run ends in the name
    while (s < n) {
        if (p < tokenCount) {
            const Token &token = m_Tokens[size_t(p)];
            if (token.kind == Kind::Star) {
                starToken = p++;
                starEnd = s;
                continue;
            }
            qsizetype length = 0;
            if (tokenMatches(token, codePointAt(name, s, length))) {
                ++p;
                s += length;
                continue;
            }
        }
        if (starToken < 0)
            return false;
        if (starToken == tokenCount - 1)
            return true; // a final star takes the rest of the name
        starEnd += lengthAt(name, starEnd);
        s = starEnd;
        p = starToken + 1;
    }
    while (p < tokenCount && m_Tokens[size_t(p)].kind == Kind::Star)
        ++p;
    return p == tokenCount;
}

bool WildTerm::matches(QStringView name) const
{
    if (m_MatchesAll)
        return true;
    const qsizetype m = qsizetype(m_Tokens.size());
    return matchTokens(name, m) || (m_OptionalExtension && matchTokens(name, m - 2));
}

// The term's tokens run over prefix as a set of positions (how many tokens have been taken;
// a star may take any number of characters or none), so the cost is prefix length × token
// count. What is left after the prefix decides: no position left matches nothing longer; a
// position followed by stars only matches every continuation; any other one may match some.
Decided WildTerm::tokensForEveryLonger(QStringView prefix, qsizetype tokenCount) const
{
    const auto isStar = [this](qsizetype p) { return m_Tokens[size_t(p)].kind == Kind::Star; };
    // A star may also take nothing: the position after it is reached with it.
    const auto passStars = [&](std::vector<char> &at) {
        for (qsizetype p = 0; p < tokenCount; ++p)
            if (at[size_t(p)] && isStar(p))
                at[size_t(p + 1)] = 1;
    };
    std::vector<char> at(size_t(tokenCount + 1), 0);
    std::vector<char> next(at.size(), 0);
    at[0] = 1;
    passStars(at);
    qsizetype i = 0;
    while (i < prefix.size()) {
        qsizetype length = 0;
        const char32_t c = codePointAt(prefix, i, length);
        i += length;
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (qsizetype p = 0; p < tokenCount; ++p) {
            if (!at[size_t(p)])
                continue;
            if (isStar(p)) {
                next[size_t(p)] = 1;
                any = true;
            } else if (tokenMatches(m_Tokens[size_t(p)], c)) {
                next[size_t(p + 1)] = 1;
                any = true;
            }
        }
        if (!any)
            return Decided::False;
        passStars(next);
        at.swap(next);
    }
    // Stars only from starsFrom on.
    qsizetype starsFrom = tokenCount;
    while (starsFrom > 0 && isStar(starsFrom - 1))
        --starsFrom;
    bool some = false;
    for (qsizetype p = 0; p < tokenCount; ++p) {
        if (!at[size_t(p)])
            continue;
        if (p >= starsFrom)
            return Decided::True;
        some = true; // a set might take no character at all: only "may match"
    }
    return some ? Decided::Unknown : Decided::False;
}

Decided WildTerm::forEveryLonger(QStringView prefix) const
{
    if (m_MatchesAll)
        return Decided::True;
    const qsizetype m = qsizetype(m_Tokens.size());
    const Decided whole = tokensForEveryLonger(prefix, m);
    if (!m_OptionalExtension || whole == Decided::True)
        return whole;
    const Decided core = tokensForEveryLonger(prefix, m - 2);
    if (core == Decided::True)
        return Decided::True;
    return whole == Decided::False && core == Decided::False ? Decided::False : Decided::Unknown;
}
