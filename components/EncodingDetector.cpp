#include "EncodingDetector.h"

#include "TextCodecIcu.h"

namespace EncodingDetector {

// Placeholder until the ranking lands: ICU's first candidate.
Guess detect(QByteArrayView sample)
{
    const QList<QByteArray> names = TextCodecIcu::detect(sample);
    if (names.isEmpty())
        return {};
    return {names.first(), false};
}

} // namespace EncodingDetector
