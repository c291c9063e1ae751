#include "EncodingChoice.h"

#include "EncodingDetector.h"
#include "TextCodec.h"

#include <algorithm>
#include <cstring>

namespace EncodingChoice {

namespace {

using TextCodec::Unicode;

constexpr char kEsc = '\x1B';

// True when bytes may be ISO-2022 text: seven bits only, with a designation of a double-byte
// set (ESC '$') or of JIS katakana (ESC '(' 'I'). Terminal output in UTF-8 holds ESC '(' 'B'
// (back to ASCII) and high bytes; that stays UTF-8.
bool mayBeIso2022(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    bool designation = false;
    while (!designation && p < end) {
        const void *esc = std::memchr(p, kEsc, size_t(end - p));
        if (!esc)
            return false;
        p = static_cast<const char *>(esc) + 1;
        designation = (p < end && *p == '$') || (end - p >= 2 && p[0] == '(' && p[1] == 'I');
    }
    if (!designation)
        return false;
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char b) { return static_cast<unsigned char>(b) > 0x7F; });
}

// The number of bytes from p (available > 0, not a valid character) that make one fault: the
// lead byte and continuation bytes of a character cut short, else the one byte.
qsizetype faultLength(const unsigned char *p, qsizetype available)
{
    qsizetype length = 1;
    if (TextCodec::utf8SequenceAt(QByteArrayView(p, 1)) < 0) {
        // A lead byte: its character is cut where the next byte cannot continue it.
        while (length < available && length < 3
               && TextCodec::utf8SequenceAt(QByteArrayView(p, length + 1)) < 0)
            ++length;
    }
    return length;
}

// UTF-8 with a few faults (a stray byte, a character cut short) among many characters that
// decode: the faulty bytes are carried as escapes, the rest reads right. Legacy double-byte text
// forms valid UTF-8 pairs now and then too, but with a fault at nearly every other byte.
bool isNearlyUtf8(QByteArrayView sample)
{
    const auto *const p = reinterpret_cast<const unsigned char *>(sample.data());
    qsizetype characters = 0; // valid sequences of two bytes or more
    qsizetype faults = 0;
    qsizetype i = 0;
    while (i < sample.size()) {
        const qsizetype valid = TextCodec::validUtf8Prefix(sample.sliced(i));
        for (qsizetype k = i; k < i + valid; ++k)
            characters += (p[k] & 0xC0) == 0xC0;
        i += valid;
        if (i == sample.size())
            break;
        // The sample's end may cut a character; that is no fault.
        if (TextCodec::utf8SequenceAt(sample.sliced(i)) < 0)
            break;
        ++faults;
        i += faultLength(p + i, sample.size() - i);
    }
    return characters > 0 && faults <= 1 + characters / 4;
}

// The Unicode encoding whose BOM head begins with; UTF-32LE before UTF-16LE, whose BOM begins
// the other's.
std::optional<Unicode> bomOf(QByteArrayView head)
{
    for (Unicode e : {Unicode::Utf8, Unicode::Utf32LE, Unicode::Utf16LE, Unicode::Utf32BE,
                      Unicode::Utf16BE}) {
        if (head.startsWith(TextCodec::bom(e)))
            return e;
    }
    return std::nullopt;
}

} // namespace

qsizetype bomLength(QByteArrayView head)
{
    const std::optional<Unicode> e = bomOf(head);
    return e ? TextCodec::bom(*e).size() : 0;
}

qsizetype sampleStart(QByteArrayView bytes)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = begin + bytes.size();
    const auto *p = begin;
    // Eight ASCII bytes without ESC at a time: no byte has its top bit set and none is 0x1B.
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        const quint64 esc = word ^ (ones * 0x1B);
        if ((word & highs) || ((esc - ones) & ~esc & highs))
            break;
        p += 8;
    }
    while (p < end && *p < 0x80 && *p != 0x1B)
        ++p;
    if (p == end)
        return -1;
    const qsizetype first = p - begin;
    qsizetype start = first;
    while (start > 0 && bytes[start - 1] != '\n' && first - start < SampleLeadBytes)
        --start;
    return start;
}

TextFormat choose(QByteArrayView head, QByteArrayView sample)
{
    TextFormat format;
    if (const std::optional<Unicode> e = bomOf(head)) {
        format.encoding = TextCodec::name(*e);
        format.bom = true;
        return format;
    }
    if (sample.isEmpty())
        return format;
    bool cut = false;
    const bool utf8 = TextCodec::validUtf8Prefix(sample, &cut) == sample.size() || cut;
    if (!mayBeIso2022(sample) && (utf8 || isNearlyUtf8(sample)))
        return format;
    // A NUL marks a binary file: one character a byte keeps its ASCII strings searchable.
    if (std::memchr(sample.data(), 0, size_t(sample.size()))) {
        format.encoding = QByteArrayLiteral("ISO-8859-1");
        return format;
    }
    const EncodingDetector::Guess guess = EncodingDetector::detect(sample);
    if (guess.encoding.isEmpty()) {
        format.encoding = QByteArrayLiteral("ISO-8859-1");
        format.guessed = true;
        return format;
    }
    format.encoding = guess.encoding;
    format.guessed = !guess.sure;
    return format;
}

bool isFallback(const TextFormat &format)
{
    return format.guessed && format.encoding == "ISO-8859-1";
}

} // namespace EncodingChoice
