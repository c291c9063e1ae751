#include "NativePath.h"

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

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[at], or 0 when it is not one (a stray or
// overlong byte, an encoded surrogate, a code point past U+10FFFF, a cut sequence).
int validSequence(QByteArrayView bytes, qsizetype at, char32_t &code)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char lead = byte(0);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(byte(k)))
            return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    return length;
}

QString decodeWithEscapes(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++at;
            continue;
        }
        char32_t code = 0;
        if (const int length = validSequence(bytes, at, code)) {
            text.append(QChar::fromUcs4(code));
            at += length;
        } else {
            // Only this byte is escaped; the next one may start a valid sequence.
            text.append(QChar(TextEscape::escape(lead)));
            ++at;
        }
    }
    return text;
}

bool hasEscape(QStringView path)
{
    for (const QChar unit : path) {
        if (TextEscape::isEscape(unit.unicode()))
            return true;
    }
    return false;
}

bool needsDisplayForm(QChar unit)
{
    const char16_t u = unit.unicode();
    return u < 0x20 || u == 0x7F || u == u'\\' || TextEscape::isEscape(u);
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
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return decodeWithEscapes(bytes);
}

QByteArray toNative(QStringView path)
{
    if (!hasEscape(path))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype k = 0; k <= path.size(); ++k) {
        if (k < path.size() && !TextEscape::isEscape(path[k].unicode()))
            continue;
        bytes.append(path.sliced(runStart, k - runStart).toUtf8());
        if (k < path.size())
            bytes.append(char(TextEscape::byteOf(path[k].unicode())));
        runStart = k + 1;
    }
    return bytes;
}

bool isUtf8(QStringView path)
{
    return !hasEscape(path);
}

QString display(QStringView path)
{
    qsizetype first = 0;
    while (first < path.size() && !needsDisplayForm(path[first]))
        ++first;
    if (first == path.size())
        return path.toString();
    QString shown = path.first(first).toString();
    shown.reserve(path.size() + 16);
    for (qsizetype k = first; k < path.size(); ++k) {
        const char16_t unit = path[k].unicode();
        if (unit == u'\\')
            shown.append(QLatin1String("\\\\"));
        else if (TextEscape::isEscape(unit))
            appendHexByte(shown, TextEscape::byteOf(unit));
        else if (unit < 0x20 || unit == 0x7F)
            appendHexByte(shown, unit);
        else
            shown.append(QChar(unit));
    }
    return shown;
}

#endif

} // namespace NativePath
