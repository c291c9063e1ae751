#pragma once

#include <QStringView>

#include <vector>

// What a test gives for every one of a set of subjects: all match, none does, or it depends.
enum class Decided : unsigned char { False, True, Unknown };

// One term of a wildcard pattern (the text between two operators), compiled once and then
// matched against whole names. Characters are code points: a surrogate pair is one character.
// Matching is a greedy scan that backtracks to the last star only, so it takes at most
// (name length × term length) steps and never explodes, whatever the term.
class WildTerm
{
public:
    // ignoreCase: letter case does not count (Unicode simple case folding).
    WildTerm(QStringView text, bool ignoreCase);

    bool matches(QStringView name) const;
    // True when the term matches every name ("*", "**", "*.*"), so callers may skip it.
    bool matchesAll() const { return m_MatchesAll; }
    // A term that holds a '/' of its own (not one inside a set) is tested against paths: it
    // could never match a bare name.
    bool isPathTerm() const { return m_PathTerm; }
    // What the term gives for every text that begins with prefix and goes on with at least one
    // more character. True and False are sure; Unknown when it cannot tell (or it depends).
    Decided forEveryLonger(QStringView prefix) const;

private:
    enum class Kind { Literal, Any, Star, Set };
    struct Token
    {
        Kind kind;
        char32_t ch = 0;     // Literal: the character, case-folded when case does not count
        qsizetype set = -1;  // Set: index into m_Sets
    };
    struct Range
    {
        char32_t first;
        char32_t last;
        char32_t foldedFirst; // single characters only: compared folded
    };
    struct Set
    {
        bool negated = false;
        std::vector<Range> ranges;
    };

    void compile(QStringView text);
    bool parseSet(QStringView text, qsizetype &pos);
    void addLiteral(char32_t c);
    bool tokenMatches(const Token &token, char32_t c) const;
    bool setMatches(const Set &set, char32_t c) const;
    bool matchTokens(QStringView name, qsizetype tokenCount) const;
    Decided tokensForEveryLonger(QStringView prefix, qsizetype tokenCount) const;

    std::vector<Token> m_Tokens;
    std::vector<Set> m_Sets;
    bool m_IgnoreCase;
    // The term ends in ".*": it also matches when the part before ".*" matches the whole name,
    // so "readme.*" matches "readme" and "*.*" every name.
    bool m_OptionalExtension = false;
    bool m_MatchesAll = false;
    bool m_PathTerm = false;
};
