#include "EncodingDetectorUtf8.h"

#include <algorithm>
#include <cstdint>

namespace EncodingDetectorUtf8 {

namespace {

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

} // namespace

std::optional<EncodingDetector::Guess> nearlyUtf8(QByteArrayView bytes)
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
    return EncodingDetector::Guess{"UTF-8", good >= 8 && stray * 8 <= good};
}

} // namespace EncodingDetectorUtf8
