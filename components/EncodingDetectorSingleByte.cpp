#include "EncodingDetectorSingleByte.h"

#include "EncodingDetectorCandidates.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace EncodingDetectorSingleByte {

namespace {

using SingleByte = EncodingDetectorCandidates::SingleByte;
using EncodingDetectorRating::Rating;
using EncodingDetectorRating::SureMargin;
using Histogram = EncodingDetectorSample::Histogram;

// A capital right after a lower-case letter: seldom seen outside identifiers.
constexpr std::int64_t CapitalAfterLowerCost = 12;
// A letter of another alphabet than Latin right beside a Latin letter, or any non-ASCII letter
// right beside a digit: words keep to one script, and seldom run into numbers.
constexpr std::int64_t MixedScriptCost = 8;
// A letter standing alone between spaces, digits or signs: one-letter words are few, and the
// pairs of the languages that have them (French à) make up for this.
constexpr std::int64_t LoneLetterCost = 8;
// How many of the best readings are weighed by their letter pairs too.
constexpr size_t PairRated = 8;

int firstOrder()
{
    return int(EncodingDetectorCandidates::instance().multiByte().size());
}

// The cost of the upper bytes counted in histogram, read in candidate and its language-th
// language.
std::int64_t letterCost(const Histogram &histogram, const SingleByte &candidate, size_t language)
{
    std::int64_t cost = 0;
    for (int b = 0x80; b <= 0xFF; ++b)
        cost += histogram[b] * candidate.costs[language][b - 0x80];
    return cost;
}

// Equal for candidates that read the bytes counted in histogram alike.
std::uint64_t identity(const Histogram &histogram, const SingleByte &candidate)
{
    EncodingDetectorRating::TextIdentity identity;
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (histogram[b])
            identity.add(candidate.upper[b - 0x80]);
    }
    return identity.value();
}

// The cost of the letter pairs and of the lone letters counted, read in candidate and language.
std::int64_t contextCost(const std::vector<EncodingDetectorSample::Pair> &pairs, const Histogram &lone,
                         const SingleByte &candidate, const FrequencyCosts &language)
{
    auto symbol = [&candidate](unsigned char b) {
        return b < 0x80 ? FrequencyCosts::symbol(b) : candidate.upperSymbols[b - 0x80];
    };
    auto letterCase = [&candidate](unsigned char b) {
        return b >= 0x80 ? candidate.upperCases[b - 0x80] : b >= 'a' && b <= 'z' ? -1 : b >= 'A' && b <= 'Z' ? 1 : 0;
    };
    const bool latin = language.script() == EncodingFrequency::Script::Latin;
    auto isDigit = [](unsigned char b) { return b >= '0' && b <= '9'; };
    auto isLetter = [&](unsigned char b) { return symbol(b) != u' '; };
    auto mixesScripts = [&](unsigned char a, unsigned char b) {
        const unsigned char ascii = a < 0x80 ? a : b, upper = a < 0x80 ? b : a;
        if ((a < 0x80) == (b < 0x80) || !isLetter(upper))
            return false;
        // ª and º follow numbers (1º, 2ª)
        const char16_t c = candidate.upper[upper - 0x80];
        return (isDigit(ascii) && c != u'\u00AA' && c != u'\u00BA') || (!latin && isLetter(ascii));
    };
    std::int64_t cost = 0;
    for (const EncodingDetectorSample::Pair &pair : pairs) {
        std::int64_t pairCost = language.pairCost(symbol(pair.first), symbol(pair.second));
        if (letterCase(pair.first) < 0 && letterCase(pair.second) > 0)
            pairCost += CapitalAfterLowerCost;
        if (mixesScripts(pair.first, pair.second))
            pairCost += MixedScriptCost;
        cost += pair.count * pairCost;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (lone[b] && isLetter(std::uint8_t(b)))
            cost += lone[b] * LoneLetterCost;
    }
    return cost;
}

std::int64_t contextCost(const EncodingDetectorSample &sample, const SingleByte &candidate, const FrequencyCosts &language)
{
    return contextCost(sample.upperPairs(), sample.loneUpper(), candidate, language);
}

// A single-byte candidate read with one of its languages.
struct Reading
{
    size_t candidate;
    size_t language;
    std::int64_t cost;
};

} // namespace

void rate(const EncodingDetectorSample &sample, std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().singleByte();
    std::vector<std::uint64_t> identities;
    std::vector<Reading> readings;
    for (size_t i = 0; i < candidates.size(); ++i) {
        identities.push_back(identity(sample.histogram(), candidates[i]));
        for (size_t l = 0; l < candidates[i].costs.size(); ++l)
            readings.push_back({i, l, candidates[i].rarity + letterCost(sample.histogram(), candidates[i], l)});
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
        const SingleByte &candidate = candidates[readings[r].candidate];
        const FrequencyCosts *language = candidate.languages[readings[r].language];
        const std::uint64_t id = identities[readings[r].candidate];
        auto it = std::find_if(done.begin(), done.end(),
                               [&](const Rated &d) { return d.identity == id && d.language == language; });
        if (it == done.end())
            it = done.insert(done.end(), {id, language, contextCost(sample, candidate, *language)});
        worstPairCost = std::max(worstPairCost, it->cost);
        readings[r].cost += it->cost;
    }
    for (size_t r = rated; r < readings.size(); ++r)
        readings[r].cost += worstPairCost;

    std::vector<std::int64_t> best(candidates.size(), INT64_MAX);
    for (const Reading &reading : readings)
        best[reading.candidate] = std::min(best[reading.candidate], reading.cost);
    for (size_t i = 0; i < candidates.size(); ++i)
        ratings.push_back({candidates[i].encoding, firstOrder() + int(i), best[i], identities[i], sample.upperBytes()});
}

EncodingDetector::Guess bestOfWholeSample(QByteArrayView bytes, const EncodingDetectorSample &sample,
                                          const std::vector<Rating> &ratings)
{
    const auto &candidates = EncodingDetectorCandidates::instance().singleByte();
    auto candidateOf = [&](const Rating &r) -> const SingleByte & { return candidates[size_t(r.order - firstOrder())]; };
    std::vector<Rating> close;
    for (const Rating &rating : ratings) {
        if (rating.order >= firstOrder() && rating.cost <= ratings.front().cost + SureMargin)
            close.push_back(rating);
    }
    Histogram rest{};
    for (const char c : bytes.sliced(sample.ratedEnd()))
        ++rest[static_cast<unsigned char>(c)];
    Histogram whole = rest;
    for (int b = 0x80; b <= 0xFF; ++b)
        whole[b] += sample.histogram()[b];
    for (Rating &rating : close)
        rating.identity = identity(whole, candidateOf(rating));
    const bool alike = std::all_of(close.begin(), close.end(),
                                   [&close](const Rating &r) { return r.identity == close.front().identity; });
    if (alike) // they read the rest alike too, and all others were far behind already
        return {ratings.front().encoding, true};

    // The rest's letters, and the pairs of the bytes the close candidates read differently:
    // the other pairs they read alike.
    std::array<bool, 256> differing{};
    for (int b = 0x80; b <= 0xFF; ++b) {
        differing[b] = rest[b] && std::any_of(close.begin(), close.end(), [&](const Rating &r) {
            return candidateOf(r).upper[b - 0x80] != candidateOf(close.front()).upper[b - 0x80];
        });
    }
    std::vector<EncodingDetectorSample::Pair> pairs;
    Histogram lone{};
    sample.countBeyond(bytes, differing, pairs, lone);
    for (Rating &rating : close) {
        const SingleByte &candidate = candidateOf(rating);
        std::int64_t restCost = INT64_MAX;
        for (size_t l = 0; l < candidate.costs.size(); ++l) {
            restCost = std::min(restCost, letterCost(rest, candidate, l)
                                              + contextCost(pairs, lone, candidate, *candidate.languages[l]));
        }
        rating.cost += restCost;
    }
    std::sort(close.begin(), close.end(), EncodingDetectorRating::ranksBefore);
    const auto other = std::find_if(close.begin(), close.end(),
                                    [&close](const Rating &r) { return r.identity != close.front().identity; });
    return {close.front().encoding, other == close.end() || other->cost - close.front().cost >= SureMargin};
}

} // namespace EncodingDetectorSingleByte
