#pragma once

#include "HitSource.h"
#include "TextScanner.h"

#include <optional>

// The occurrences in a decoded text.
class TextHitSource : public HitSource
{
public:
    explicit TextHitSource(const QString &text, qsizetype from = 0);
    bool next(const SearchKey &key, Hit &hit) override;
    // Lines the matchers gave up at their work limit (TextScanner::abandonedLines).
    qint64 abandonedLines() const { return m_abandonedBefore + (m_scanner ? m_scanner->abandonedLines() : 0); }

private:
    QString m_text;
    qsizetype m_from = 0;
    std::optional<TextScanner> m_scanner;
    qint64 m_abandonedBefore = 0; // by scanners of earlier keys
};
