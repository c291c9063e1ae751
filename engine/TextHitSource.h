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

private:
    QString m_text;
    qsizetype m_from = 0;
    std::optional<TextScanner> m_scanner;
};
