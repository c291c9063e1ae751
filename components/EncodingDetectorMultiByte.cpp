#include "EncodingDetectorMultiByte.h"

#include "EncodingDetectorCandidates.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>

namespace EncodingDetectorMultiByte {

namespace {

using EncodingDetectorRating::Rating;

// An ASCII byte that a multi-byte encoding reads as part of a character saves the cost of the
// ASCII character it would otherwise be (about 1 in 55).
constexpr std::int64_t AsciiCost = 8;
// Half-width katakana come in words; one alone among ASCII is more likely a Latin-1 symbol
// (°, ±, µ) read as Shift_JIS.
constexpr std::int64_t LoneHalfWidthCost = 16;

bool isHalfWidthKana(char16_t unit)
{
    return unit >= 0xFF61 && unit <= 0xFF9F;
}

std::int64_t loneHalfWidthKana(const std::vector<char16_t> &text)
{
    std::int64_t lone = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        lone += isHalfWidthKana(text[i]) && (i == 0 || !isHalfWidthKana(text[i - 1]))
             && (i + 1 == text.size() || !isHalfWidthKana(text[i + 1]));
    }
    return lone;
}

// Bytes that do not decode become U+FFFD, rated as such: no veto, just a cost.
void substituteReplacement(const void *, UConverterToUnicodeArgs *args, const char *, int32_t,
                           UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

// The text of bytes in encoding; a character cut by their end is left out.
bool decode(const char *encoding, QByteArrayView bytes, std::vector<char16_t> &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    if (U_FAILURE(status))
        return false;
    ucnv_setToUCallBack(converter, substituteReplacement, nullptr, nullptr, nullptr, &status);
    text.resize(2 * size_t(bytes.size()) + 16); // a byte gives at most two units
    UChar *target = reinterpret_cast<UChar *>(text.data());
    const char *source = bytes.data();
    ucnv_toUnicode(converter, &target, target + text.size(), &source, source + bytes.size(), nullptr,
                   false, &status);
    ucnv_close(converter);
    text.resize(size_t(target - reinterpret_cast<UChar *>(text.data())));
    return U_SUCCESS(status);
}

} // namespace

void rate(const EncodingDetectorSample &sample, std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().multiByte();
    std::vector<char16_t> text;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const EncodingDetectorCandidates::MultiByte &candidate = candidates[i];
        if ((candidate.needsEscapes && !sample.hasShifts()) || !decode(candidate.encoding, sample.bytes(), text))
            continue;
        EncodingDetectorRating::TextIdentity identity;
        std::int64_t ascii = 0;
        bool undecoded = false;
        for (const char16_t unit : text) {
            identity.add(unit);
            ascii += unit < 0x80;
            undecoded |= unit == u'\uFFFD';
        }
        std::int64_t best = INT64_MAX;
        for (const FrequencyCosts *language : candidate.languages) {
            const std::uint8_t *costs = language->bmpCosts().data();
            std::int64_t cost = 0;
            for (const char16_t unit : text)
                cost += costs[unit];
            best = std::min(best, cost);
        }
        best += LoneHalfWidthCost * loneHalfWidthKana(text);
        const std::int64_t absorbed = sample.asciiBytes() - ascii;
        const std::int64_t nonAscii = std::int64_t(text.size()) - ascii;
        // Seven-bit text whose shifts all decode: ISO-2022-JP's escapes are unambiguous.
        const bool decisive = candidate.needsEscapes && sample.upperBytes() == 0 && nonAscii > 0 && !undecoded;
        ratings.push_back({candidate.encoding, int(i),
                           decisive ? EncodingDetectorRating::Decisive : best - absorbed * AsciiCost,
                           identity.value(), nonAscii});
    }
}

} // namespace EncodingDetectorMultiByte
