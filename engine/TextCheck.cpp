#include "TextCheck.h"

#include "ByteCounts.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char Esc = 0x1B;

bool containsAny(const char *p, size_t n, const QList<QByteArray> &needles)
{
    for (const QByteArray &needle : needles)
        if (::memmem(p, n, needle.constData(), size_t(needle.size())))
            return true;
    return false;
}

bool shifts(char c)
{
    return c == '$' || c == '(';
}

} // namespace

void TextCheck::feed(const char *p, qint64 n, const SearchKey &key)
{
    if (n <= 0)
        return;
    validator.feed(p, size_t(n));
    if (telling < 0) {
        const size_t ascii = ByteCounts::asciiPrefix(p, size_t(n));
        const void *esc = std::memchr(p, Esc, ascii);
        const qint64 at = esc ? static_cast<const char *>(esc) - p : qint64(ascii);
        if (at < n)
            telling = offset + at;
    }
    if (!hasIsoShift && telling >= 0) { // before the first telling byte there is no ESC
        hasIsoShift = afterEsc && shifts(p[0]);
        for (const char *esc = static_cast<const char *>(std::memchr(p, Esc, size_t(n))); esc && !hasIsoShift;
             esc = static_cast<const char *>(std::memchr(esc + 1, Esc, size_t(p + n - esc - 1))))
            hasIsoShift = esc + 1 < p + n && shifts(esc[1]);
        afterEsc = p[n - 1] == Esc;
    }
    offset += n;
    if (key.ignoreCase() && key.foldsFromNonAscii() && !validator.isAscii() && !hasFoldingChar) {
        // Such a character may also lie across two pieces.
        QByteArray joint = foldTail + QByteArray(p, int(std::min<qint64>(n, 3)));
        hasFoldingChar = containsAny(p, size_t(n), key.foldingChars())
            || containsAny(joint.constData(), size_t(joint.size()), key.foldingChars());
        foldTail = QByteArray(p + std::max<qint64>(0, n - 3), int(std::min<qint64>(n, 3)));
    }
}
