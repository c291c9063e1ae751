#pragma once

#include "ByteSearcher.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The keyword and compare mode of a search, prepared for the text scan and the byte scan.
// Compare 1 ignores letter case by simple case folding; every other value compares exactly.
class SearchKey
{
public:
    SearchKey() = default;
    SearchKey(const QString &keyWord, int compare);

    const QString &keyWord() const { return m_keyWord; }
    int compare() const { return m_compare; }
    bool ignoreCase() const { return m_compare == 1; }
    bool isEmpty() const { return m_keyWord.isEmpty(); }
    // The keyword as the text scan compares it: folded when letter case does not count.
    const QString &pattern() const { return m_pattern; }

    // Whether UTF-8 bytes can be searched without decoding them, and the bytes to look for
    // (for ignoreCase: ASCII, lower case; a byte matches either case of it).
    bool searchesBytes() const { return m_searchesBytes; }
    const QByteArray &needle() const { return m_needle; }
    // ignoreCase only: a letter of the keyword that some non-ASCII character folds to
    // (k: KELVIN SIGN, s: LONG S); a file holding such a character is searched as text.
    bool foldsFromNonAscii() const { return !m_foldingChars.isEmpty(); }
    // ignoreCase only: the UTF-8 bytes of each such character.
    const QList<QByteArray> &foldingChars() const { return m_foldingChars; }

    // Where the byte search's filter looks in the needle.
    ByteSearcher::Filter needleFilter() const { return m_needleFilter; }

    bool operator==(const SearchKey &other) const
    {
        return m_compare == other.m_compare && m_keyWord == other.m_keyWord;
    }

private:
    QString m_keyWord;
    int m_compare = 0;
    QString m_pattern;
    QByteArray m_needle;
    bool m_searchesBytes = false;
    QList<QByteArray> m_foldingChars;
    ByteSearcher::Filter m_needleFilter;
};
