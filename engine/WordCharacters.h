#pragma once

#include <QStringView>

#include <cstddef>

// Word characters, as whole-word search and ripgrep's -w see them: Unicode letters, marks,
// decimal digits, letter numbers, connector punctuation (the low line among them), the
// zero-width joiners U+200C and U+200D, and the circled and squared Latin letters (symbols
// that Unicode counts as alphabetic).
namespace WordCharacters {

bool isWordChar(char32_t c);

// Whether the character that ends just before data[at] (UTF-8; at > 0) is a word character.
bool wordCharBefore(const char *data, size_t at);
// Whether the character that begins at data[at] (UTF-8; at < n) is one; a character cut by n
// counts as none.
bool wordCharAt(const char *data, size_t n, size_t at);
// The same for UTF-16 text (a pair is one character; a lone surrogate is none).
bool wordCharBefore(QStringView text, qsizetype at);
bool wordCharAt(QStringView text, qsizetype at);

} // namespace WordCharacters
