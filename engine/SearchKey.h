#pragma once

#include "CompareMode.h"
#include "KeywordMatcher.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The keyword and compare mode of a search, prepared for the text scan and the byte scan:
// the matcher that finds the keyword (chosen here by the mode) and what decides whether a
// UTF-8 file's raw bytes can be searched.
class SearchKey
{
public:
    SearchKey();
    SearchKey(const QString &keyWord, CompareMode mode);
    // The engine's numeric setting (compareModeOf).
    SearchKey(const QString &keyWord, int compare)
        : SearchKey(keyWord, compareModeOf(compare))
    {
    }

    const QString &keyWord() const { return m_keyWord; }
    CompareMode compare() const { return m_mode; }
    bool ignoreCase() const { return m_mode == CompareMode::IgnoreCase; }
    bool isEmpty() const { return m_keyWord.isEmpty(); }
    // The keyword as the text scan compares it: folded when letter case does not count.
    const QString &pattern() const { return m_pattern; }
    // Finds the keyword; shared, read-only, by every copy of this key.
    const KeywordMatcher &matcher() const { return *m_matcher; }

    // Whether UTF-8 bytes can be searched without decoding them.
    bool searchesBytes() const { return m_matcher->searchesBytes(); }
    // ignoreCase only: a letter of the keyword that some non-ASCII character folds to
    // (k: KELVIN SIGN, s: LONG S); a file holding such a character is searched as text.
    bool foldsFromNonAscii() const { return !m_foldingChars.isEmpty(); }
    // ignoreCase only: the UTF-8 bytes of each such character.
    const QList<QByteArray> &foldingChars() const { return m_foldingChars; }

    bool operator==(const SearchKey &other) const
    {
        return m_mode == other.m_mode && m_keyWord == other.m_keyWord;
    }

private:
    QString m_keyWord;
    CompareMode m_mode = CompareMode::Exact;
    QString m_pattern;
    QList<QByteArray> m_foldingChars;
    std::shared_ptr<const KeywordMatcher> m_matcher;
};
