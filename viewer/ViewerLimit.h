#pragma once

#include <QtGlobal>

// How many characters a file may have to be loaded into a viewer.
namespace ViewerLimit {

// The limit without KTR_VIEWER_LIMIT.
inline constexpr qint64 DefaultCharacters = 16000;
// The most a text box can hold: its positions are int.
inline constexpr qint64 MostCharacters = 0x7ffffffe;

// The variable's value in characters, 0 for no limit but the text box's own; anything else
// (a sign, letters, an empty value) is ignored.
inline constexpr const char *VariableName = "KTR_VIEWER_LIMIT";
qint64 characters();

// The most bytes that can hold that many characters in any encoding, so that a larger file
// is refused unread. A unit of text takes at most 4 bytes as a character (UTF-32, the
// four-byte codes of GB18030) and at most 8 with the ISO-2022 shifts that may precede it
// (ISO-2022-CN-EXT: a 4-byte designation, a 2-byte single shift, 2 bytes of character).
// Bytes that do not decode, shifts with nothing between them too, become escapes, at least
// one unit for every 2 bytes. Plus a BOM of 4 bytes at most.
constexpr qint64 fileBytes(qint64 characters)
{
    return characters * 8 + 4;
}

} // namespace ViewerLimit
