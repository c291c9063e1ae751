#include "EncodingDetector.h"

#include "EncodingDetectorCandidates.h"
#include "EncodingDetectorSample.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace EncodingDetector {

namespace {

// Costs are in EncodingFrequency::CostScale units (half-nats) of how unlikely a decoded text is.
// An ASCII byte that a multi-byte encoding reads as part of a character saves the cost of the
// ASCII character it would otherwise be (about 1 in 55).
constexpr std::int64_t AsciiCost = 8;
// The runner-up must cost this much more (its text e^10 times less likely) for a sure guess.
constexpr std::int64_t SureMargin = 20;
// Above this average cost per non-ASCII character (most characters undecoded or foreign) no
// candidate reads the sample.
constexpr std::int64_t ImplausibleCost = 26;
// How many of the best single-byte readings are weighed by their letter pairs too.
constexpr size_t PairRated = 8;
constexpr std::int64_t Decisive = INT64_MIN;

struct Rating
{
    const char *encoding;
    int order;
    std::int64_t cost;
    // Equal for candidates that decode the sample to the same text.
    std::uint64_t identity;
    std::int64_t nonAscii;
};

class Fnv
{
public:
    void add(std::uint32_t v) { m_hash = (m_hash ^ v) * 0x100000001B3ull; }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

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
    text.resize(size_t(bytes.size()) + 16);
    UChar *target = reinterpret_cast<UChar *>(text.data());
    const char *source = bytes.data();
    ucnv_toUnicode(converter, &target, target + text.size(), &source, source + bytes.size(), nullptr,
                   false, &status);
    ucnv_close(converter);
    text.resize(size_t(target - reinterpret_cast<UChar *>(text.data())));
    return U_SUCCESS(status);
}

void rateMultiByte(const EncodingDetectorSample &sample, std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().multiByte();
    std::vector<char16_t> text;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const EncodingDetectorCandidates::MultiByte &candidate = candidates[i];
        if ((candidate.needsEscapes && !sample.hasShifts()) || !decode(candidate.encoding, sample.bytes(), text))
            continue;
        Fnv identity;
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
        const std::int64_t absorbed = sample.asciiBytes() - ascii;
        const std::int64_t nonAscii = std::int64_t(text.size()) - ascii;
        // Seven-bit text whose shifts all decode: ISO-2022-JP's escapes are unambiguous.
        const bool decisive = candidate.needsEscapes && sample.upperBytes() == 0 && nonAscii > 0 && !undecoded;
        ratings.push_back({candidate.encoding, int(i), decisive ? Decisive : best - absorbed * AsciiCost,
                           identity.value(), nonAscii});
    }
}

// A single-byte candidate read with one of its languages.
struct Reading
{
    size_t candidate;
    size_t language;
    std::int64_t cost;
};

std::int64_t pairCost(const EncodingDetectorSample &sample, const EncodingDetectorCandidates::SingleByte &candidate,
                      const FrequencyCosts &language)
{
    auto symbol = [&candidate](unsigned char b) {
        return b < 0x80 ? FrequencyCosts::symbol(b) : candidate.upperSymbols[b - 0x80];
    };
    std::int64_t cost = 0;
    for (const EncodingDetectorSample::Pair &pair : sample.upperPairs())
        cost += pair.count * language.pairCost(symbol(pair.first), symbol(pair.second));
    return cost;
}

void rateSingleByte(const EncodingDetectorSample &sample, std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().singleByte();
    std::vector<Reading> readings;
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t l = 0; l < candidates[i].costs.size(); ++l) {
            std::int64_t cost = 0;
            for (int b = 0x80; b <= 0xFF; ++b)
                cost += sample.count(b) * candidates[i].costs[l][b - 0x80];
            readings.push_back({i, l, cost});
        }
    }
    // Letter pairs set apart the readings whose letters alone are alike (Italian è against
    // Czech č, an all-capitals text against a case-swapped code page).
    const size_t rated = std::min(PairRated, readings.size());
    std::partial_sort(readings.begin(), readings.begin() + rated, readings.end(),
                      [](const Reading &a, const Reading &b) { return a.cost < b.cost; });
    std::int64_t worstPairCost = 0;
    for (size_t r = 0; r < rated; ++r) {
        const auto &candidate = candidates[readings[r].candidate];
        const std::int64_t cost = pairCost(sample, candidate, *candidate.languages[readings[r].language]);
        worstPairCost = std::max(worstPairCost, cost);
        readings[r].cost += cost;
    }
    for (size_t r = rated; r < readings.size(); ++r)
        readings[r].cost += worstPairCost;

    std::vector<std::int64_t> best(candidates.size(), INT64_MAX);
    for (const Reading &reading : readings)
        best[reading.candidate] = std::min(best[reading.candidate], reading.cost);
    const int firstOrder = int(EncodingDetectorCandidates::instance().multiByte().size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        Fnv identity;
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (sample.count(b))
                identity.add(candidates[i].upper[b - 0x80]);
        }
        ratings.push_back({candidates[i].encoding, firstOrder + int(i), best[i], identity.value(), sample.upperBytes()});
    }
}

} // namespace

Guess detect(QByteArrayView bytes)
{
    const EncodingDetectorSample sample(bytes);
    if (sample.upperBytes() == 0 && !sample.hasShifts())
        return {}; // ASCII: every candidate reads it alike

    std::vector<Rating> ratings;
    rateMultiByte(sample, ratings);
    rateSingleByte(sample, ratings);
    std::sort(ratings.begin(), ratings.end(), [](const Rating &a, const Rating &b) {
        return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
    });
    const Rating &best = ratings.front();
    if (best.cost == Decisive)
        return {best.encoding, true};
    if (best.cost > ImplausibleCost * std::max<std::int64_t>(best.nonAscii, 1))
        return {};
    const auto runnerUp = std::find_if(ratings.begin(), ratings.end(),
                                       [&best](const Rating &r) { return r.identity != best.identity; });
    const bool sure = runnerUp == ratings.end() || runnerUp->cost - best.cost >= SureMargin;
    return {best.encoding, sure};
}

} // namespace EncodingDetector
