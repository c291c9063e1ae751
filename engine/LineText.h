#pragma once

#include <QtGlobal>
#include <QString>
#include <QStringView>

namespace LineText {

// Longest line text an occurrence carries, in UTF-16 code units, so that one line of hundreds
// of megabytes costs no more than this per line text. A longer line shows its first MaxChars
// units (never cut inside a surrogate pair) while the occurrence lies in them, else a stretch
// of MaxChars units around the occurrence (LineWindow chooses it).
inline constexpr qsizetype MaxChars = 65536;
// How far before its occurrence a stretch of a long line begins.
inline constexpr qsizetype Lead = MaxChars / 4;

// The bytes a line's text can need from its start: a UTF-8 character takes at most three
// bytes per UTF-16 unit; the extra bytes make sure a cut line still has one unit more than
// it keeps, to tell a cut pair.
inline constexpr qsizetype MaxBytes = 3 * MaxChars + 4;

// Just after the last line end (CR or LF) in data[from, to); -1 when there is none. Unit is
// char (UTF-8 bytes) or char16_t (UTF-16 text).
template<typename Unit>
qint64 afterLastLineEnd(const Unit *data, qint64 from, qint64 to)
{
    for (qint64 k = to - 1; k >= from; --k) {
        if (data[k] == Unit('\n') || data[k] == Unit('\r'))
            return k + 1;
    }
    return -1;
}

// The text of a line's bytes (UTF-8, or ISO-8859-1), cut to MaxChars.
QString decode(const char *bytes, qsizetype size, bool latin1);
// Cuts a decoded line to MaxChars units, not inside a pair.
void cut(QString &text);
// The line text that begins at index from of text: up to the line's end (CR, LF or the end of
// text), at most MaxChars units, cut as cut() does. It begins one unit later when from is the
// second half of a pair; from is moved there then.
QString textFrom(QStringView text, qsizetype &from);

} // namespace LineText
