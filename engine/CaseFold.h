#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// Unicode simple case folding, one code point to one code point: a folded text has as many
// UTF-16 code units as the original, so positions in it are positions in the original.
namespace CaseFold {

QString fold(QStringView text);
// The same into out, which has room for text.size() units.
void foldTo(QStringView text, char16_t *out);
// Code points other than ASCII that fold to an ASCII letter (KELVIN SIGN to k, ...).
bool foldsToAscii(char32_t codePoint);
// Every such code point with the ASCII letter it folds to, in code-point order (worked out once).
const std::vector<std::pair<char32_t, char>> &foldsIntoAscii();

} // namespace CaseFold
