#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Finds the legacy encoding a text was most plausibly written in, by how the decoded text reads
// (valid sequences, characters of one script and of common use, no C1 controls, no unlikely
// symbol runs), so that short texts are read right too. docs/ENCODING-DETECTION.md says how,
// and how well. detect() may run on any thread at the same time.
namespace EncodingDetector {

struct Guess
{
    // An ICU converter name (as TextFormat::encoding holds it), empty when no candidate reads
    // the sample plausibly.
    QByteArray encoding;
    // False when the sample is too short or too even for the guess to be relied on: the best
    // reading that gives another text is less than e^10 times less likely.
    bool sure = false;
};

// sample: bytes that are not (nearly) valid UTF-8, or hold ISO-2022 shifts; at most
// EncodingChoice::SampleBytes. The candidates: Shift_JIS/CP932, EUC-JP, ISO-2022-JP,
// GB18030/GBK, Big5, EUC-KR, windows-1250...1258, KOI8-R, KOI8-U, ISO-8859-x.
Guess detect(QByteArrayView sample);

} // namespace EncodingDetector
