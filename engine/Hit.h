#pragma once

#include <QString>

// One occurrence of the keyword, counted in UTF-16 code units of the file's decoded text.
// The counts are 64-bit here; the engine's event saturates them to 32 bits.
struct Hit
{
    qint64 line = 0;     // 0-based index of the line that holds the occurrence
    qint64 column = 0;   // 1-based column of its first character in that line
    qint64 position = 0; // 1-based position of its first character in the whole text
    QString lineText;    // the line without its line end, at most LineText::MaxChars long
};

namespace LineText {
// Longest line text an occurrence carries, in UTF-16 code units. A longer line is cut to
// its first MaxChars units (never inside a surrogate pair), so that one line of hundreds
// of megabytes costs no more than this per line; occurrences on one line share its text.
inline constexpr qsizetype MaxChars = 65536;
} // namespace LineText
