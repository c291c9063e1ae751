#pragma once

#include "EncodingDetectorRating.h"
#include "EncodingDetectorSample.h"

#include <vector>

// Rates the sample in each multi-byte candidate (Shift_JIS, EUC-JP, ISO-2022-JP when it has
// shifts, GB18030, GBK, Big5, EUC-KR, windows-949): decoded once with ICU, every character
// costed by its language's table. Orders are the candidates' indexes.
namespace EncodingDetectorMultiByte {

void rate(const EncodingDetectorSample &sample, std::vector<EncodingDetectorRating::Rating> &ratings);

} // namespace EncodingDetectorMultiByte
