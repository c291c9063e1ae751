#pragma once

#include "EncodingDetector.h"
#include "EncodingDetectorRating.h"
#include "EncodingDetectorSample.h"

#include <QByteArrayView>

#include <vector>

// Rates the sample in each single-byte candidate: its letters by their languages' tables (from
// the byte counts alone, one pass for all candidates), the best readings by their letter pairs
// too. Orders follow the multi-byte candidates'.
namespace EncodingDetectorSingleByte {

void rate(const EncodingDetectorSample &sample, std::vector<EncodingDetectorRating::Rating> &ratings);

// For a sample longer than its rated part, when ratings (sorted, best first) has a single-byte
// best: the single-byte candidates that rated (nearly) as well, rated again with the rest of
// the sample, since the bytes that tell them apart (a rare letter) may lie there. sample was
// made from bytes.
EncodingDetector::Guess bestOfWholeSample(QByteArrayView bytes, const EncodingDetectorSample &sample,
                                          const std::vector<EncodingDetectorRating::Rating> &ratings);

} // namespace EncodingDetectorSingleByte
