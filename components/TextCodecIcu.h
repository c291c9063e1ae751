#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Legacy encodings through ICU: detection and exact writing (reading is TextDecoder's). Each
// call opens its own ICU objects, so every function may run on any thread at the same time.
namespace TextCodecIcu {

// The ASCII-compatible legacy encodings that ICU's detector finds likely for bytes, most likely
// first, as ICU converter names ("Shift_JIS", "EUC-JP", "windows-1251", ...). Encodings that
// would hide ASCII text (UTF-16/32 without BOM, EBCDIC) are left out: a binary file then falls
// back to one character per byte and its ASCII strings stay searchable.
QList<QByteArray> detect(QByteArrayView bytes);

// The bytes of text in encoding, each TextEscape unit written as its byte; none when some
// character has no exact mapping (no substitution and no fallback mapping is ever used) or the
// bytes would not read back as text.
std::optional<QByteArray> encode(QStringView text, const char *encoding);

} // namespace TextCodecIcu
