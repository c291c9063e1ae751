#include "LineText.h"

#include <QStringDecoder>

#include <cstring>

namespace LineText {

QString decode(const char *bytes, qsizetype size, bool latin1)
{
    QString text;
    if (latin1) {
        text = QString::fromLatin1(bytes, std::min(size, MaxChars));
    } else if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        // QString::fromUtf8 drops a leading BOM; inside a text it is a character.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(QByteArrayView(bytes, size));
    } else {
        text = QString::fromUtf8(bytes, size);
    }
    cut(text);
    return text;
}

void cut(QString &text)
{
    if (text.size() <= MaxChars)
        return;
    qsizetype keep = MaxChars;
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    text.truncate(keep);
    text.squeeze(); // the bytes of a cut line may have decoded to three times as many units
}

QString textFrom(QStringView text, qsizetype &from)
{
    const char16_t *u = text.utf16();
    const qsizetype size = text.size();
    if (from > 0 && from < size && QChar::isLowSurrogate(u[from]) && QChar::isHighSurrogate(u[from - 1]))
        ++from;
    const qsizetype limit = std::min(size, from + MaxChars);
    qsizetype end = from;
    while (end < limit && u[end] != u'\r' && u[end] != u'\n')
        ++end;
    if (end == limit && end > from && end < size && QChar::isHighSurrogate(u[end - 1]) && QChar::isLowSurrogate(u[end]))
        --end; // a cut line does not end in half a pair
    return text.mid(from, end - from).toString();
}

} // namespace LineText
