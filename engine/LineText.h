#pragma once

#include <QtGlobal>
#include <QString>

namespace LineText {

// Longest line text an occurrence carries, in UTF-16 code units. A longer line is cut to
// its first MaxChars units (never inside a surrogate pair), so that one line of hundreds
// of megabytes costs no more than this per line; occurrences on one line share its text.
inline constexpr qsizetype MaxChars = 65536;

// The bytes a line's text can need from its start: a UTF-8 character takes at most three
// bytes per UTF-16 unit; the extra bytes make sure a cut line still has one unit more than
// it keeps, to tell a cut pair.
inline constexpr qsizetype MaxBytes = 3 * MaxChars + 4;

// The text of a line's bytes (UTF-8, or ISO-8859-1), cut to MaxChars.
QString decode(const char *bytes, qsizetype size, bool latin1);
// Cuts a decoded line to MaxChars units, not inside a pair.
void cut(QString &text);

} // namespace LineText
