#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// Exact conversions between bytes and text for the Unicode encodings and ISO-8859-1.
// Reading is TextDecoder's; the encoders write each TextEscape unit as its byte.
namespace TextCodec {

enum class Unicode { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The encoding name used in TextFormat, and the BOM bytes of each Unicode encoding.
QByteArray name(Unicode encoding);
QByteArrayView bom(Unicode encoding);
// The Unicode encoding of a TextFormat name, if it is one.
std::optional<Unicode> unicodeByName(QByteArrayView name);
// True for a name of ISO-8859-1, which is converted here rather than by ICU.
bool isLatin1Name(QByteArrayView name);

// The one rule of UTF-8 validity, which every check of UTF-8 bytes applies: the length of the
// character that lead byte b begins (0: b begins none; an ASCII byte is no lead here) and the
// range of its second byte, which excludes overlong forms, surrogates and code points above
// U+10FFFF (RFC 3629, table 3-7 of the Unicode standard); any further byte is 0x80..0xBF.
inline int utf8Lead(unsigned char b, unsigned char &low, unsigned char &high)
{
    low = 0x80;
    high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF) {
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
        return 4;
    }
    return 0;
}

// True when bytes are valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes);
// The length of the longest valid UTF-8 start of bytes. cut, when given, tells whether what
// follows it is a valid beginning of a character that the end of bytes cuts off.
qsizetype validUtf8Prefix(QByteArrayView bytes, bool *cut = nullptr);
// Decodes the longest valid UTF-8 start of bytes to out (room for one unit a byte), moves out
// past the units written and returns the number of bytes decoded. A BOM is a character here.
qsizetype decodeValidUtf8(QByteArrayView bytes, char16_t *&out);
// The length of the UTF-8 character at the start of bytes (not empty): 1 to 4 when it is
// valid, 0 when it is not, -1 when bytes end before it does but it could still become valid.
int utf8SequenceAt(QByteArrayView bytes);
// True when text holds no unpaired surrogate, so a Unicode encoding can hold it exactly.
bool isWellFormed(QStringView text);

// Walks text as stretches without TextEscape units (given to run) and escapes (their bytes
// given to byte), in order; a low surrogate that completes a pair is never an escape. Stops,
// with false, at the first run that returns false.
bool splitEscapes(QStringView text, const std::function<bool(QStringView)> &run,
                  const std::function<void(unsigned char)> &byte);

// The bytes of text (without BOM), each TextEscape unit as its byte; empty optional when text
// has an unpaired surrogate that is not an escape.
std::optional<QByteArray> encodeUnicode(QStringView text, Unicode encoding);

// ISO-8859-1: one byte a character; each TextEscape unit is written as its byte, and any other
// character beyond U+00FF fails.
std::optional<QByteArray> encodeLatin1(QStringView text);

// The line end used most in text: "\r\n", "\n" or "\r"; "\n" when text has none.
QString dominantLineEnd(QStringView text);

} // namespace TextCodec
