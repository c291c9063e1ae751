/*
 * Turns file name bytes into QString and back, by platform: plain UTF-8 conversion on Windows,
 * elsewhere a form that keeps invalid bytes as escape units. There fromNative makes the units,
 * toNative encodes them back, and isUtf8 and display find them through TextCodec::splitEscapes,
 * which hands text runs to one callback and escaped bytes to the other.
 */
#include "NativePath.h"

#include "TextCodec.h"
#include "TextDecoder.h"

namespace NativePath {

#ifdef Q_OS_WIN

QString fromNative(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray toNative(QStringView path)
{
    return path.toUtf8();
}

bool isUtf8(QStringView)
{
    return true;
}

QString display(QStringView path)
{
    return path.toString();
}

#else

namespace {

bool isControl(char16_t unit)
{
    return unit < 0x20 || unit == 0x7F;
}

void appendHexByte(QString &out, unsigned byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out.append(QLatin1String("\\x"));
    out.append(QLatin1Char(digits[byte >> 4]));
    out.append(QLatin1Char(digits[byte & 0xF]));
}

} // namespace

QString fromNative(QByteArrayView bytes)
{
    if (TextCodec::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    // For the bytes 61 FF 62, the first pass appends "a" and the unit U+DCFF, and the second
    // appends "b" and ends with nothing left to escape.
    while (!bytes.isEmpty()) {
        // The valid stretch as it is, then only the one byte that stops it: the next byte may
        // start a valid character again.
        const qsizetype valid = TextCodec::validUtf8Prefix(bytes);
        text.append(QString::fromUtf8(bytes.first(valid)));
        if (valid < bytes.size())
            text.append(QChar(TextEscape::escape(static_cast<unsigned char>(bytes[valid]))));
        // When the valid stretch reaches the end, valid + 1 would lie past it, which sliced does
        // not allow; qMin then leaves an empty view and the loop ends.
        bytes = bytes.sliced(qMin(valid + 1, bytes.size()));
    }
    return text;
}

QByteArray toNative(QStringView path)
{
    // Text that fromNative did not make may hold a lone surrogate: that unit becomes "?".
    return TextCodec::encodeUnicode(path, TextCodec::Unicode::Utf8).value_or(path.toUtf8());
}

bool isUtf8(QStringView path)
{
    bool escaped = false;
    TextCodec::splitEscapes(path, [](QStringView) { return true; }, [&](unsigned char) { escaped = true; });
    return !escaped;
}

QString display(QStringView path)
{
    QString shown;
    shown.reserve(path.size());
    TextCodec::splitEscapes(
        path,
        [&](QStringView run) {
            for (const QChar unit : run) {
                // Doubling keeps a name holding the four characters \x0A apart from one holding a
                // line feed, which is shown as \x0A.
                if (unit.unicode() == u'\\')
                    shown.append(QLatin1String("\\\\"));
                else if (isControl(unit.unicode()))
                    appendHexByte(shown, unit.unicode());
                else
                    shown.append(unit);
            }
            return true;
        },
        [&](unsigned char byte) { appendHexByte(shown, byte); });
    return shown;
}

#endif

} // namespace NativePath
