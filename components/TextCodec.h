#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Exact conversions between bytes and text for the Unicode encodings and ISO-8859-1.
// Every decoder is strict: it gives no text when the bytes are not a valid encoding, so that a
// successful decoding always encodes back to the very same bytes.
namespace TextCodec {

enum class Unicode { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The encoding name used in TextFormat, and the BOM bytes of each Unicode encoding.
QByteArray name(Unicode encoding);
QByteArrayView bom(Unicode encoding);
// The Unicode encoding of a TextFormat name, if it is one.
std::optional<Unicode> unicodeByName(QByteArrayView name);

// True when bytes are valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes);
// True when text holds no unpaired surrogate, so a Unicode encoding can hold it exactly.
bool isWellFormed(QStringView text);

std::optional<QString> decodeUnicode(QByteArrayView bytes, Unicode encoding);
// The bytes of text (without BOM); empty optional when text has an unpaired surrogate.
std::optional<QByteArray> encodeUnicode(QStringView text, Unicode encoding);

// ISO-8859-1: one character per byte, both ways. Encoding fails beyond U+00FF.
QString decodeLatin1(QByteArrayView bytes);
std::optional<QByteArray> encodeLatin1(QStringView text);

// The line end used most in text: "\r\n", "\n" or "\r"; "\n" when text has none.
QString dominantLineEnd(QStringView text);

} // namespace TextCodec
