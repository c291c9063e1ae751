#include "TextCodec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace TextCodec {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool isLittleEndian(Unicode e) { return e == Unicode::Utf16LE || e == Unicode::Utf32LE; }

} // namespace

QByteArray name(Unicode encoding)
{
    switch (encoding) {
    case Unicode::Utf8: return QByteArrayLiteral("UTF-8");
    case Unicode::Utf16LE: return QByteArrayLiteral("UTF-16LE");
    case Unicode::Utf16BE: return QByteArrayLiteral("UTF-16BE");
    case Unicode::Utf32LE: return QByteArrayLiteral("UTF-32LE");
    case Unicode::Utf32BE: return QByteArrayLiteral("UTF-32BE");
    }
    return {};
}

QByteArrayView bom(Unicode encoding)
{
    switch (encoding) {
    case Unicode::Utf8: return QByteArrayView("\xEF\xBB\xBF", 3);
    case Unicode::Utf16LE: return QByteArrayView("\xFF\xFE", 2);
    case Unicode::Utf16BE: return QByteArrayView("\xFE\xFF", 2);
    case Unicode::Utf32LE: return QByteArrayView("\xFF\xFE\x00\x00", 4);
    case Unicode::Utf32BE: return QByteArrayView("\x00\x00\xFE\xFF", 4);
    }
    return {};
}

std::optional<Unicode> unicodeByName(QByteArrayView encodingName)
{
    for (Unicode e : {Unicode::Utf8, Unicode::Utf16LE, Unicode::Utf16BE, Unicode::Utf32LE,
                      Unicode::Utf32BE}) {
        if (encodingName.compare(name(e), Qt::CaseInsensitive) == 0)
            return e;
    }
    return std::nullopt;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        // Most text is ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        // The ranges of the second byte exclude overlong forms, surrogates and code points
        // above U+10FFFF (RFC 3629, table 3-7 of the Unicode standard).
        int length;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

bool isWellFormed(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; p < end; ++p) {
        if (*p < 0xD800 || *p > 0xDFFF)
            continue;
        if (!isHighSurrogate(*p) || p + 1 == end || !isLowSurrogate(p[1]))
            return false;
        ++p;
    }
    return true;
}

std::optional<QString> decodeUnicode(QByteArrayView bytes, Unicode encoding)
{
    const bool little = isLittleEndian(encoding);
    switch (encoding) {
    case Unicode::Utf8:
        if (!isValidUtf8(bytes))
            return std::nullopt;
    {
        // QString::fromUtf8 drops a leading BOM, also the one after a stripped BOM; here
        // every BOM is a character of the text.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return QString(decoder.decode(bytes));
    }
    case Unicode::Utf16LE:
    case Unicode::Utf16BE: {
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        QString text(bytes.size() / 2, Qt::Uninitialized);
        auto *out = reinterpret_cast<char16_t *>(text.data());
        if (little)
            qFromLittleEndian<char16_t>(bytes.data(), text.size(), out);
        else
            qFromBigEndian<char16_t>(bytes.data(), text.size(), out);
        if (!isWellFormed(text))
            return std::nullopt;
        return text;
    }
    case Unicode::Utf32LE:
    case Unicode::Utf32BE: {
        if (bytes.size() % 4 != 0)
            return std::nullopt;
        QString text;
        text.reserve(bytes.size() / 4);
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            const char32_t c = little ? qFromLittleEndian<quint32>(bytes.data() + i)
                                      : qFromBigEndian<quint32>(bytes.data() + i);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return std::nullopt;
            if (c >= 0x10000) {
                text.append(QChar(QChar::highSurrogate(c)));
                text.append(QChar(QChar::lowSurrogate(c)));
            } else {
                text.append(QChar(char16_t(c)));
            }
        }
        return text;
    }
    }
    return std::nullopt;
}

std::optional<QByteArray> encodeUnicode(QStringView text, Unicode encoding)
{
    if (!isWellFormed(text))
        return std::nullopt;
    const bool little = isLittleEndian(encoding);
    switch (encoding) {
    case Unicode::Utf8:
        return text.toUtf8();
    case Unicode::Utf16LE:
    case Unicode::Utf16BE: {
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        if (little)
            qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
        else
            qToBigEndian<char16_t>(text.utf16(), text.size(), bytes.data());
        return bytes;
    }
    case Unicode::Utf32LE:
    case Unicode::Utf32BE: {
        QByteArray bytes;
        bytes.reserve(text.size() * 4);
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c))
                c = QChar::surrogateToUcs4(text[i], text[i + 1]), ++i;
            char unit[4];
            if (little)
                qToLittleEndian<quint32>(c, unit);
            else
                qToBigEndian<quint32>(c, unit);
            bytes.append(unit, 4);
        }
        return bytes;
    }
    }
    return std::nullopt;
}

QString decodeLatin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

std::optional<QByteArray> encodeLatin1(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
        *out++ = char(c.unicode());
    }
    return bytes;
}

QString dominantLineEnd(QStringView text)
{
    qsizetype crlf = 0, lf = 0, cr = 0;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; p < end; ++p) {
        if (*p == u'\n') {
            ++lf;
        } else if (*p == u'\r') {
            if (p + 1 < end && p[1] == u'\n') {
                ++crlf;
                ++p;
            } else {
                ++cr;
            }
        }
    }
    if (crlf > 0 && crlf >= lf && crlf >= cr)
        return QStringLiteral("\r\n");
    if (cr > lf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

} // namespace TextCodec
