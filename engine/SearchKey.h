#pragma once

#include "CompareMode.h"
#include "KeywordMatcher.h"
#include "KeywordMode.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The keyword, compare mode and keyword mode of a search, prepared for the text scan and the
// byte scan: the matcher that finds the keyword (chosen here by the modes) and what decides
// whether a UTF-8 file's raw bytes can be searched. A keyword that cannot be searched for in
// its mode (problemWith) finds nothing.
class SearchKey
{
public:
    SearchKey();
    SearchKey(const QString &keyWord, CompareMode mode, KeywordMode keywordMode = KeywordMode::Plain);
    // The engine's numeric setting (compareModeOf).
    SearchKey(const QString &keyWord, int compare)
        : SearchKey(keyWord, compareModeOf(compare))
    {
    }

    const QString &keyWord() const { return m_keyWord; }
    CompareMode compare() const { return m_mode; }
    bool ignoreCase() const { return m_mode == CompareMode::IgnoreCase; }
    KeywordMode keywordMode() const { return m_keywordMode; }
    // Nothing to search for: no keyword, or one its mode cannot use.
    bool isEmpty() const { return m_keyWord.isEmpty() || m_unusable; }
    // Why keyWord cannot be searched for in keywordMode (an invalid regular expression); none
    // for a plain or whole-word keyword.
    static std::optional<KeywordProblem> problemWith(const QString &keyWord, CompareMode mode, KeywordMode keywordMode);
    // The keyword as the text scan compares it: folded when letter case does not count (a
    // plain or whole-word keyword), as it is written (a regular expression).
    const QString &pattern() const { return m_pattern; }
    // What every occurrence is, as the text scan compares it (pattern()): a plain or whole-word
    // keyword; empty for a regular expression, whose matches vary.
    QString literalText() const { return m_keywordMode == KeywordMode::RegularExpression ? QString() : m_pattern; }
    // Finds the keyword; shared, read-only, by every copy of this key.
    const KeywordMatcher &matcher() const { return *m_matcher; }

    // Whether UTF-8 bytes can be searched without decoding them.
    bool searchesBytes() const { return m_matcher->searchesBytes(); }
    // ignoreCase only: a letter of the keyword that some non-ASCII character folds to
    // (k: KELVIN SIGN, s: LONG S); a file holding such a character is searched as text.
    bool foldsFromNonAscii() const { return !m_foldingChars.isEmpty(); }
    // ignoreCase only: the UTF-8 bytes of each such character.
    const QList<QByteArray> &foldingChars() const { return m_foldingChars; }

    // A copy whose strings are its own (their reference counts shared with no other copy, for a
    // thread that copies it often); the matcher is this key's.
    SearchKey threadCopy() const;

    bool operator==(const SearchKey &other) const
    {
        return m_mode == other.m_mode && m_keywordMode == other.m_keywordMode && m_keyWord == other.m_keyWord;
    }

private:
    QString m_keyWord;
    CompareMode m_mode = CompareMode::Exact;
    KeywordMode m_keywordMode = KeywordMode::Plain;
    bool m_unusable = false;
    QString m_pattern;
    QList<QByteArray> m_foldingChars;
    std::shared_ptr<const KeywordMatcher> m_matcher;
};
