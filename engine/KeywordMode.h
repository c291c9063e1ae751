#pragma once

#include <QString>
#include <QStringView>

#include <optional>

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

// The command line's fourth argument (and ktr_bench's mode): t (letter case does not count) or
// b (it counts), then nothing, w or r; upper case too. Nothing for any other value.
struct ModeLetters
{
    bool ignoreCase = true;
    KeywordMode mode = KeywordMode::Plain;
};

inline std::optional<ModeLetters> modeLettersOf(QStringView argument)
{
    const QString letters = argument.toString().toLower();
    if (!letters.startsWith(u't') && !letters.startsWith(u'b'))
        return std::nullopt;
    for (const KeywordMode mode : {KeywordMode::Plain, KeywordMode::WholeWord, KeywordMode::RegularExpression}) {
        if (QStringView(letters).mid(1) == keywordModeLetter(mode))
            return ModeLetters{letters.startsWith(u't'), mode};
    }
    return std::nullopt;
}

// Why a keyword cannot be searched for in its mode (an invalid regular expression): the
// problem in words and the 0-based UTF-16 index in the keyword where it was found.
struct KeywordProblem
{
    QString message;
    qsizetype position = 0;
};
