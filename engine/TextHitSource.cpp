/*
 * Steps a lazily built TextScanner through the text and, when the key changes, replaces it with
 * one that resumes where the old one stood.
 */
#include "TextHitSource.h"

TextHitSource::TextHitSource(const QString &text, qsizetype from)
    : m_text(text)
    , m_from(from)
{
}

bool TextHitSource::next(const SearchKey &key, Hit &hit)
{
    if (!m_scanner || !(m_scanner->key() == key)) {
        const qsizetype from = m_scanner ? m_scanner->from() : m_from;
        if (m_scanner)
            m_abandonedBefore += m_scanner->abandonedLines();
        m_scanner.emplace(m_text, key, from);
    }
    return m_scanner->next(hit);
}
