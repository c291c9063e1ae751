#include "SelStatusLine.h"

namespace SelStatusLine {

namespace {

// Decimal with at least five digits; a larger number keeps all its digits.
QString fiveDigits(int n)
{
    return QString::number(n).rightJustified(5, u'0');
}

} // namespace

QString format(int y, int x, QStringView selectedText)
{
    return QStringLiteral("Sel XY - [Y") + fiveDigits(y) + QStringLiteral("/X") + fiveDigits(x)
        + QStringLiteral("] | Sel Text - [") + oneLine(selectedText) + u']';
}

QString oneLine(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            shown += QChar(0x21b5);
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace SelStatusLine
