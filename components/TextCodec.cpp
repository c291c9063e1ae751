#include "TextCodec.h"

#include "TextDecoder.h"

#include <QtEndian>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

using TextCodec::utf8Lead;

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the UTF-8 character at p (available > 0 bytes): 1 to 4 when valid, 0 when not,
// -1 when the bytes end before it does but it could still become valid.
int sequenceLength(const unsigned char *p, qsizetype available)
{
    if (p[0] < 0x80)
        return 1;
    unsigned char low, high;
    const int length = utf8Lead(p[0], low, high);
    if (length == 0 || (available >= 2 && (p[1] < low || p[1] > high)))
        return 0;
    for (int i = 2; i < length && i < available; ++i) {
        if (!isContinuation(p[i]))
            return 0;
    }
    return available < length ? -1 : length;
}

// The valid UTF-8 run from p: where it ends, its UTF-16 units written to w when Write.
template <bool Write>
const unsigned char *utf8Run(const unsigned char *p, const unsigned char *const end, char16_t *&w)
{
    for (;;) {
        // Most text is ASCII: sixteen bytes at a time.
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(v))
                break;
            if constexpr (Write) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(w), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(w + 8), _mm_unpackhi_epi8(v, zero));
                w += 16;
            }
            p += 16;
        }
#else
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            if constexpr (Write) {
                for (int k = 0; k < 8; ++k)
                    w[k] = p[k];
                w += 8;
            }
            p += 8;
        }
#endif
        while (p < end && *p < 0x80) {
            if constexpr (Write)
                *w++ = *p;
            ++p;
        }
        if (p == end)
            return p;
        unsigned char low, high;
        const int length = utf8Lead(*p, low, high);
        if (length == 0 || end - p < length || p[1] < low || p[1] > high)
            return p;
        if (length == 2) {
            if constexpr (Write)
                *w++ = char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
        } else if (length == 3) {
            if (!isContinuation(p[2]))
                return p;
            if constexpr (Write)
                *w++ = char16_t(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        } else {
            if (!isContinuation(p[2]) || !isContinuation(p[3]))
                return p;
            if constexpr (Write) {
                const char32_t c = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12)
                    | (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
                *w++ = QChar::highSurrogate(c);
                *w++ = QChar::lowSurrogate(c);
            }
        }
        p += length;
    }
}

} // namespace

int utf8SequenceAt(QByteArrayView bytes)
{
    return sequenceLength(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

qsizetype validUtf8Prefix(QByteArrayView bytes, bool *cut)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = begin + bytes.size();
    char16_t *none = nullptr;
    const unsigned char *stop = utf8Run<false>(begin, end, none);
    if (cut)
        *cut = stop < end && sequenceLength(stop, end - stop) < 0;
    return stop - begin;
}

qsizetype decodeValidUtf8(QByteArrayView bytes, char16_t *&out)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    return utf8Run<true>(begin, begin + bytes.size(), out) - begin;
}

bool isLatin1Name(QByteArrayView encodingName)
{
    return encodingName.compare("ISO-8859-1", Qt::CaseInsensitive) == 0
        || encodingName.compare("latin1", Qt::CaseInsensitive) == 0;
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
