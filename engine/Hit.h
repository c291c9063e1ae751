#pragma once

#include "LineText.h"

#include <QString>

// One occurrence of the keyword (one match), counted in UTF-16 code units of the file's decoded text.
// The counts are 64-bit here; the engine's event saturates them to 32 bits.
struct Hit
{
    qint64 line = 0;     // 0-based index of the line that holds the occurrence
    qint64 column = 0;   // 1-based column of its first character in that line
    qint64 position = 0; // 1-based position of its first character in the whole text
    QString lineText;    // the line without its line end, at most LineText::MaxChars long
    qint64 length = 0;   // the units the occurrence spans
};

