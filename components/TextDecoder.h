#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// Bytes that no encoding can decode are carried through the text losslessly: byte b becomes the
// single unit U+DC00 + b, a lone low surrogate that valid text never holds, and the writer turns
// it back into that very byte. The rest of the text around such a byte reads as it should.
namespace TextEscape {

inline constexpr char16_t Base = 0xDC00;
inline constexpr bool isEscape(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDCFF; }
inline constexpr char16_t escape(unsigned char byte) { return char16_t(Base + byte); }
inline constexpr unsigned char byteOf(char16_t unit) { return static_cast<unsigned char>(unit - Base); }

} // namespace TextEscape

// Decodes the bytes of one encoding piece by piece, with its state carried from one piece to
// the next (a character or an escape sequence cut between pieces, ISO-2022 shifts), so that a
// file of any size is decoded in bounded memory and gives exactly the text of a decoding of
// the whole. Every byte the encoding cannot decode becomes its TextEscape unit.
class TextDecoder
{
public:
    // encoding: a TextFormat encoding name: "UTF-8" (also when empty), "UTF-16LE", "UTF-16BE",
    // "UTF-32LE", "UTF-32BE", "ISO-8859-1" or an ICU converter name. The bytes given start
    // after any BOM.
    explicit TextDecoder(const QByteArray &encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // False when the encoding is not known; decode() then gives each byte as an escape.
    bool isValid() const;

    // Appends the text of bytes, which follow those of the previous call, to out. A character
    // cut at the end of bytes waits for the next call; with last (no bytes follow) what is left
    // of it becomes escapes. (An ICU encoding is given ICU in pieces that end after a control
    // byte, where no character can be cut, so there the bytes after the last one wait, up to
    // 64 KiB.) offsets, when given, gets one entry per unit appended: the index,
    // counted from the first byte this decoder was given, of the first byte of that unit's
    // character (both units of a pair get the same index).
    void decode(QByteArrayView bytes, bool last, QString &out, std::vector<qint64> *offsets = nullptr);

    // The bytes carried as escapes so far.
    qint64 escapedBytes() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
