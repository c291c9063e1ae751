#include "SelStatusLine.h"

namespace SelStatusLine {

namespace {

// Decimal with at least five digits; a larger number keeps all its digits.
QString fiveDigits(int n)
{
    return QString::number(n).rightJustified(5, u'0');
}

// Appends text with each line end as one arrow, in runs between the line ends.
void appendOneLine(QString &to, QStringView text)
{
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        to += text.sliced(run, i - run);
        to += QChar(0x21b5);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        run = i + 1;
    }
    to += text.sliced(run);
}

} // namespace

QString format(int y, int x, QStringView selectedText)
{
    // Built in one string: a selection may be a whole large file.
    QString line = QStringLiteral("Sel XY - [Y") + fiveDigits(y) + QStringLiteral("/X") + fiveDigits(x)
        + QStringLiteral("] | Sel Text - [");
    line.reserve(line.size() + selectedText.size() + 1);
    appendOneLine(line, selectedText);
    line += u']';
    return line;
}

QString oneLine(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    appendOneLine(shown, text);
    return shown;
}

} // namespace SelStatusLine
