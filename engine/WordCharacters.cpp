/*
 * Decides whether the character on either side of a position is a word character, in UTF-8 bytes
 * or in UTF-16 units. Each neighbour function first isolates one whole character, answering ASCII
 * bytes straight from a table, and passes any other code point to isWordChar, so both encodings
 * follow one rule. Malformed or cut characters count as no word character.
 */
#include "WordCharacters.h"

#include "TextCodec.h"

#include <QChar>

#include <array>

namespace WordCharacters {

namespace {

// ASCII word characters: digits, letters and the low line.
constexpr std::array<bool, 128> asciiWordTable()
{
    std::array<bool, 128> table{};
    for (char c = '0'; c <= '9'; ++c)
        table[size_t(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = true;
    table[size_t('_')] = true;
    return table;
}

constexpr std::array<bool, 128> AsciiWord = asciiWordTable();

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The bytes of the character that the non-ASCII lead byte b begins; 0 when b begins none.
size_t sequenceLength(unsigned char b)
{
    unsigned char low = 0;
    unsigned char high = 0;
    return size_t(TextCodec::utf8Lead(b, low, high));
}

// The code point of the well-formed sequence of length bytes at p (length 2..4).
char32_t decode(const unsigned char *p, size_t length)
{
    // A lead byte keeps its low 6, 5, 4 or 3 bits by length, and the shifted mask clears at least
    // the length marker. For C3 A9 the mask is 1F, which leaves 3, and 3 * 64 + 0x29 gives U+00E9.
    char32_t c = p[0] & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        c = (c << 6) | (p[k] & 0x3F);
    return c;
}

} // namespace

bool isWordChar(char32_t c)
{
    if (c < 0x80)
        return AsciiWord[c];
    // Both joiners are format characters by category, so the switch below would turn them down.
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Punctuation_Connector:
        return true;
    case QChar::Symbol_Other:
        // Latin letters drawn in circles and squares are symbols, yet alphabetic.
        return (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169)
            || (c >= 0x1F170 && c <= 0x1F189);
    default:
        return false;
    }
}

bool wordCharBefore(const char *data, size_t at)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    const unsigned char last = bytes[at - 1];
    if (last < 0x80)
        return AsciiWord[last];
    // Back over at most three continuation bytes to the lead byte.
    size_t lead = at - 1;
    // The distance starts at 1 and the loop ends at 4, so a long run of stray continuation bytes
    // costs three steps at most.
    while (lead > 0 && at - lead < 4 && isContinuation(bytes[lead]))
        --lead;
    const size_t length = sequenceLength(bytes[lead]);
    // The sequence has to end exactly at the position. With E2 82 before it, the lead asks for
    // three bytes but only two are there, so the answer is false.
    if (length < 2 || lead + length != at)
        return false;
    return isWordChar(decode(bytes + lead, length));
}

bool wordCharAt(const char *data, size_t n, size_t at)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    const unsigned char first = bytes[at];
    if (first < 0x80)
        return AsciiWord[first];
    const size_t length = sequenceLength(first);
    // Since at < n, the unsigned subtraction cannot wrap.
    if (length < 2 || n - at < length)
        return false;
    return isWordChar(decode(bytes + at, length));
}

bool wordCharBefore(QStringView text, qsizetype at)
{
    const QChar last = text.at(at - 1);
    if (!last.isSurrogate())
        return isWordChar(last.unicode());
    // The test for at >= 2 comes first because a low surrogate at index 0 has no unit before it to
    // read.
    if (last.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return isWordChar(QChar::surrogateToUcs4(text.at(at - 2), last));
    return false;
}

bool wordCharAt(QStringView text, qsizetype at)
{
    const QChar first = text.at(at);
    if (!first.isSurrogate())
        return isWordChar(first.unicode());
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return isWordChar(QChar::surrogateToUcs4(first, text.at(at + 1)));
    return false;
}

} // namespace WordCharacters
