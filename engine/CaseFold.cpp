#include "CaseFold.h"

#include <QChar>

namespace CaseFold {

QString fold(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    foldTo(text, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

void foldTo(QStringView text, char16_t *dst)
{
    const char16_t *src = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t u = src[k];
        if (u < 0x80) {
            dst[k] = (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
        } else if (QChar::isHighSurrogate(u) && k + 1 < n && QChar::isLowSurrogate(src[k + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(u, src[k + 1]));
            if (QChar::requiresSurrogates(folded)) {
                dst[k] = QChar::highSurrogate(folded);
                dst[k + 1] = QChar::lowSurrogate(folded);
            } else { // keeps the length (no such folding exists in Unicode today)
                dst[k] = u;
                dst[k + 1] = src[k + 1];
            }
            ++k;
        } else {
            dst[k] = QChar::toCaseFolded(u);
        }
    }
}

bool foldsToAscii(char32_t codePoint)
{
    return codePoint >= 0x80 && QChar::toCaseFolded(codePoint) < 0x80;
}

const std::vector<std::pair<char32_t, char>> &foldsIntoAscii()
{
    static const std::vector<std::pair<char32_t, char>> table = [] {
        std::vector<std::pair<char32_t, char>> t;
        for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if ((cp < 0xD800 || cp > 0xDFFF) && foldsToAscii(cp))
                t.emplace_back(cp, char(QChar::toCaseFolded(cp)));
        }
        return t;
    }();
    return table;
}

} // namespace CaseFold
