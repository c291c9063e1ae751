#include "SearchKey.h"

#include "CaseFold.h"

namespace {

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate())
            ++k;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Non-ASCII code points whose simple folding is an ASCII letter, as ASCII lower case.
QByteArray asciiFoldTargets()
{
    QByteArray targets;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (CaseFold::foldsToAscii(cp))
            targets.append(char(QChar::toCaseFolded(cp)));
    }
    return targets;
}

} // namespace

SearchKey::SearchKey(const QString &keyWord, int compare)
    : m_keyWord(keyWord)
    , m_compare(compare)
{
    m_pattern = ignoreCase() ? CaseFold::fold(keyWord) : keyWord;
    if (m_keyWord.isEmpty() || hasLoneSurrogate(m_keyWord))
        return; // a lone surrogate can match half of a pair, which bytes cannot show
    if (!ignoreCase()) {
        m_needle = m_keyWord.toUtf8();
        m_searchesBytes = true;
    } else if (isAscii(m_keyWord)) {
        m_needle = m_pattern.toLatin1();
        m_searchesBytes = true;
        static const QByteArray targets = asciiFoldTargets();
        for (const char c : targets)
            if (m_needle.contains(c))
                m_foldsFromNonAscii = true;
    }
}
