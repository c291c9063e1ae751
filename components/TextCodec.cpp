#include "TextCodec.h"

#include "TextDecoder.h"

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

int utf8SequenceAt(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype available = bytes.size();
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    // The ranges of the second byte exclude overlong forms, surrogates and code points above
    // U+10FFFF (RFC 3629, table 3-7 of the Unicode standard).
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
        return 0;
    }
    if (available >= 2 && (p[1] < low || p[1] > high))
        return 0;
    for (int i = 2; i < length && i < available; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return available < length ? -1 : length;
}

qsizetype validUtf8Prefix(QByteArrayView bytes, bool *cut)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *p = begin;
    const auto *const end = p + bytes.size();
    if (cut)
        *cut = false;
    while (p < end) {
        // Most text is ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        while (p < end && *p < 0x80)
            ++p;
        if (p == end)
            break;
        const int length = utf8SequenceAt(QByteArrayView(p, end - p));
        if (length <= 0) {
            if (cut)
                *cut = length < 0;
            break;
        }
        p += length;
    }
    return p - begin;
}

bool isValidUtf8(QByteArrayView bytes)
{
    return validUtf8Prefix(bytes) == bytes.size();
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

bool splitEscapes(QStringView text, const std::function<bool(QStringView)> &run,
                  const std::function<void(unsigned char)> &byte)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *from = begin;
    for (const char16_t *p = begin; p < end; ++p) {
        if (isHighSurrogate(*p) && p + 1 < end && isLowSurrogate(p[1])) {
            ++p;
            continue;
        }
        if (!TextEscape::isEscape(*p))
            continue;
        if (p > from && !run(QStringView(from, p)))
            return false;
        byte(TextEscape::byteOf(*p));
        from = p + 1;
    }
    return from == end || run(QStringView(from, end));
}

namespace {

// The bytes of text, which holds no escape.
std::optional<QByteArray> encodeUnicodeRun(QStringView text, Unicode encoding)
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

} // namespace

std::optional<QByteArray> encodeUnicode(QStringView text, Unicode encoding)
{
    QByteArray bytes;
    const bool whole = splitEscapes(
        text,
        [&](QStringView run) {
            const std::optional<QByteArray> part = encodeUnicodeRun(run, encoding);
            if (part)
                bytes += *part;
            return part.has_value();
        },
        [&](unsigned char b) { bytes.append(char(b)); });
    if (!whole)
        return std::nullopt;
    return bytes;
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
        if (c.unicode() <= 0xFF)
            *out++ = char(c.unicode());
        else if (TextEscape::isEscape(c.unicode()))
            *out++ = char(TextEscape::byteOf(c.unicode()));
        else
            return std::nullopt;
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
