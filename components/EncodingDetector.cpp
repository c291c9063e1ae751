#include "EncodingDetector.h"

#include "EncodingDetectorCandidates.h"
#include "EncodingDetectorMultiByte.h"
#include "EncodingDetectorRating.h"
#include "EncodingDetectorSample.h"
#include "EncodingDetectorSingleByte.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace EncodingDetector {

namespace {

using EncodingDetectorRating::Rating;
using EncodingDetectorRating::SureMargin;

// Above this average cost per non-ASCII character (most characters undecoded or foreign) no
// candidate reads the sample.
constexpr std::int64_t ImplausibleCost = 26;
// Above this average (8 nats: text reads about as well as random bytes do in a Cyrillic code
// page) the best reading is not sure, however far the others are.
constexpr std::int64_t UnsureCost = 16;

} // namespace

Guess detect(QByteArrayView bytes)
{
    const EncodingDetectorSample sample(bytes);
    if (sample.upperBytes() == 0 && !sample.hasShifts())
        return {}; // ASCII: every candidate reads it alike

    std::vector<Rating> ratings;
    EncodingDetectorMultiByte::rate(sample, ratings);
    EncodingDetectorSingleByte::rate(sample, ratings);
    std::sort(ratings.begin(), ratings.end(), EncodingDetectorRating::ranksBefore);
    // Of the candidates that read the sample as the cheapest one does, the most common is named:
    // it is the same text, whichever of their languages rates it best.
    Rating &best = ratings.front();
    for (const Rating &r : ratings) {
        if (r.identity == best.identity && r.order < best.order) {
            best.encoding = r.encoding;
            best.order = r.order;
        }
    }
    if (best.cost == EncodingDetectorRating::Decisive)
        return {best.encoding, true};
    if (best.cost > ImplausibleCost * std::max<std::int64_t>(best.nonAscii, 1))
        return {};
    const bool readsWell = best.cost <= UnsureCost * best.nonAscii;
    const int firstSingleByte = int(EncodingDetectorCandidates::instance().multiByte().size());
    if (sample.isCut() && best.order >= firstSingleByte) {
        Guess guess = EncodingDetectorSingleByte::bestOfWholeSample(bytes, sample, ratings);
        guess.sure &= readsWell && std::none_of(ratings.begin(), ratings.end(), [&best, firstSingleByte](const Rating &r) {
            return r.order < firstSingleByte && r.cost - best.cost < SureMargin;
        });
        return guess;
    }
    const auto runnerUp = std::find_if(ratings.begin(), ratings.end(),
                                       [&best](const Rating &r) { return r.identity != best.identity; });
    return {best.encoding, readsWell && (runnerUp == ratings.end() || runnerUp->cost - best.cost >= SureMargin)};
}

} // namespace EncodingDetector
