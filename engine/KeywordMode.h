#pragma once

#include <QString>

// What the keyword is: a plain text (every occurrence, as it always was), a whole word (an
// occurrence with no word character right before or after it), or a regular expression.
enum class KeywordMode {
    Plain,
    WholeWord,
    RegularExpression,
};

// The letter that follows t or b in the command line's fourth argument and ktr_bench's mode
// ("" for Plain, "w", "r").
inline QString keywordModeLetter(KeywordMode mode)
{
    switch (mode) {
    case KeywordMode::WholeWord:
        return QStringLiteral("w");
    case KeywordMode::RegularExpression:
        return QStringLiteral("r");
    case KeywordMode::Plain:
        break;
    }
    return QString();
}

// Why a keyword cannot be searched for in its mode (an invalid regular expression): the
// problem in words and the 0-based UTF-16 index in the keyword where it was found.
struct KeywordProblem
{
    QString message;
    qsizetype position = 0;
};
