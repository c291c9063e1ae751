/*
 * Checks a file's bytes piece by piece: each piece goes through the validator, then is searched
 * for characters that fold into the keyword's ASCII letters. State carried between calls makes the
 * order of pieces matter.
 */
#include "TextCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool contains(const char *p, size_t n, const QByteArray &needle)
{
#ifdef Q_OS_WIN
    // No memmem in the Windows C library.
    return std::string_view(p, n).find(std::string_view(needle.constData(), size_t(needle.size())))
        != std::string_view::npos;
#else
    return ::memmem(p, n, needle.constData(), size_t(needle.size())) != nullptr;
#endif
}

bool containsAny(const char *p, size_t n, const QList<QByteArray> &needles)
{
    for (const QByteArray &needle : needles)
        if (contains(p, n, needle))
            return true;
    return false;
}

} // namespace

void TextCheck::feed(const char *p, qint64 n, const SearchKey &key)
{
    if (n <= 0)
        return;
    // Runs first so that isAscii() below already covers this piece; otherwise the first non-ASCII
    // piece would be skipped.
    validator.feed(p, size_t(n));
    if (key.ignoreCase() && key.foldsFromNonAscii() && !validator.isAscii() && !hasFoldingChar) {
        // Such a character may also lie across two pieces.
        QByteArray joint = foldTail + QByteArray(p, int(std::min<qint64>(n, 3)));
        hasFoldingChar = containsAny(p, size_t(n), key.foldingChars())
            || containsAny(joint.constData(), size_t(joint.size()), key.foldingChars());
        // With E2 84 ending one piece and AA starting the next, only the joint holds the whole
        // character.
        foldTail = QByteArray(p + std::max<qint64>(0, n - 3), int(std::min<qint64>(n, 3)));
    }
}
