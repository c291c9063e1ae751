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
}

} // namespace LineText
