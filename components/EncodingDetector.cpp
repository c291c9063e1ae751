#include "EncodingDetector.h"

#include "EncodingDetectorCandidates.h"
#include "EncodingDetectorSample.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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
// A capital right after a lower-case letter: seldom seen outside identifiers.
constexpr std::int64_t CapitalAfterLowerCost = 12;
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
    auto letterCase = [&candidate](unsigned char b) {
        return b >= 0x80 ? candidate.upperCases[b - 0x80] : b >= 'a' && b <= 'z' ? -1 : b >= 'A' && b <= 'Z' ? 1 : 0;
    };
    std::int64_t cost = 0;
    for (const EncodingDetectorSample::Pair &pair : sample.upperPairs()) {
        std::int64_t pairCost = language.pairCost(symbol(pair.first), symbol(pair.second));
        if (letterCase(pair.first) < 0 && letterCase(pair.second) > 0)
            pairCost += CapitalAfterLowerCost;
        cost += pair.count * pairCost;
    }
    return cost;
}

void rateSingleByte(const EncodingDetectorSample &sample, std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().singleByte();
    std::vector<std::uint64_t> identities;
    for (const EncodingDetectorCandidates::SingleByte &candidate : candidates) {
        Fnv identity;
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (sample.count(b))
                identity.add(candidate.upper[b - 0x80]);
        }
        identities.push_back(identity.value());
    }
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
    // Czech č, an all-capitals text against a case-swapped code page). Readings of the same
    // text in the same language are rated once.
    const size_t rated = std::min(PairRated, readings.size());
    std::partial_sort(readings.begin(), readings.begin() + rated, readings.end(),
                      [](const Reading &a, const Reading &b) { return a.cost < b.cost; });
    struct Rated
    {
        std::uint64_t identity;
        const FrequencyCosts *language;
        std::int64_t cost;
    };
    std::vector<Rated> done;
    std::int64_t worstPairCost = 0;
    for (size_t r = 0; r < rated; ++r) {
        const auto &candidate = candidates[readings[r].candidate];
        const FrequencyCosts *language = candidate.languages[readings[r].language];
        const std::uint64_t identity = identities[readings[r].candidate];
        auto it = std::find_if(done.begin(), done.end(), [&](const Rated &d) {
            return d.identity == identity && d.language == language;
        });
        if (it == done.end())
            it = done.insert(done.end(), {identity, language, pairCost(sample, candidate, *language)});
        worstPairCost = std::max(worstPairCost, it->cost);
        readings[r].cost += it->cost;
    }
    for (size_t r = rated; r < readings.size(); ++r)
        readings[r].cost += worstPairCost;

    std::vector<std::int64_t> best(candidates.size(), INT64_MAX);
    for (const Reading &reading : readings)
        best[reading.candidate] = std::min(best[reading.candidate], reading.cost);
    const int firstOrder = int(EncodingDetectorCandidates::instance().multiByte().size());
    for (size_t i = 0; i < candidates.size(); ++i)
        ratings.push_back({candidates[i].encoding, firstOrder + int(i), best[i], identities[i], sample.upperBytes()});
}

// The length of the well-formed UTF-8 sequence of two or more bytes at bytes[i], 0 if none;
// -1 when the bytes end inside what may be one.
int utf8SequenceAt(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&bytes](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    for (int k = 1; k < length; ++k) {
        if (i + k >= bytes.size())
            return -1;
        unsigned char low = 0x80, high = 0xBF;
        if (k == 1) {
            low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        }
        if (at(i + k) < low || at(i + k) > high)
            return 0;
    }
    return length;
}

// UTF-8 with a few stray or cut bytes (or with ESC shifts) is still UTF-8: legacy text seldom
// forms well-formed sequences, so at most one stray byte for every four good characters.
std::optional<Guess> nearlyUtf8(QByteArrayView bytes)
{
    std::int64_t good = 0, stray = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
            ++i;
        if (i == bytes.size())
            break;
        const int length = utf8SequenceAt(bytes, i);
        if (length < 0)
            break; // cut by the sample's end
        good += length > 0;
        stray += length == 0;
        if (stray > 8 && stray > good)
            return std::nullopt; // legacy text: most of its upper bytes stray
        i += std::max(length, 1);
    }
    if (good == 0 || stray * 4 > good)
        return std::nullopt;
    return Guess{"UTF-8", good >= 8 && stray * 8 <= good};
}

// The single-byte candidates that read the rated part (nearly) as well as the best, rated
// again with the rest of the sample's letters: bytes that tell them apart (a rare letter) may
// lie beyond that part.
Guess bestOfWholeSample(QByteArrayView bytes, const EncodingDetectorSample &sample, const std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().singleByte();
    const int firstOrder = int(EncodingDetectorCandidates::instance().multiByte().size());
    std::array<std::int64_t, 256> rest{};
    for (const char c : bytes)
        ++rest[static_cast<unsigned char>(c)];
    for (int b = 0x80; b <= 0xFF; ++b)
        rest[b] -= sample.count(b);
    std::vector<Rating> close;
    for (const Rating &rating : ratings) {
        if (rating.order < firstOrder || rating.cost > ratings.front().cost + SureMargin)
            continue;
        const EncodingDetectorCandidates::SingleByte &candidate = candidates[size_t(rating.order - firstOrder)];
        std::int64_t restCost = INT64_MAX;
        for (const std::array<std::uint8_t, 128> &costs : candidate.costs) {
            std::int64_t cost = 0;
            for (int b = 0x80; b <= 0xFF; ++b)
                cost += rest[b] * costs[b - 0x80];
            restCost = std::min(restCost, cost);
        }
        Fnv identity;
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (rest[b] || sample.count(b))
                identity.add(candidate.upper[b - 0x80]);
        }
        close.push_back({rating.encoding, rating.order, rating.cost + restCost, identity.value(), rating.nonAscii});
    }
    std::sort(close.begin(), close.end(), [](const Rating &a, const Rating &b) {
        return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
    });
    const auto other = std::find_if(close.begin(), close.end(),
                                    [&close](const Rating &r) { return r.identity != close.front().identity; });
    return {close.front().encoding, other == close.end() || other->cost - close.front().cost >= SureMargin};
}

} // namespace

Guess detect(QByteArrayView bytes)
{
    if (const std::optional<Guess> utf8 = nearlyUtf8(bytes))
        return *utf8;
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
    const int firstSingleByte = int(EncodingDetectorCandidates::instance().multiByte().size());
    if (sample.isCut() && best.order >= firstSingleByte) {
        Guess guess = bestOfWholeSample(bytes, sample, ratings);
        guess.sure &= std::none_of(ratings.begin(), ratings.end(), [&best, firstSingleByte](const Rating &r) {
            return r.order < firstSingleByte && r.cost - best.cost < SureMargin;
        });
        return guess;
    }
    const auto runnerUp = std::find_if(ratings.begin(), ratings.end(),
                                       [&best](const Rating &r) { return r.identity != best.identity; });
    return {best.encoding, runnerUp == ratings.end() || runnerUp->cost - best.cost >= SureMargin};
}

} // namespace EncodingDetector
