/*
 * Compares Module1::GetLinePos with the tables of ReferenceLines on one text and several of its
 * prefixes. The linePos check builds the reference once for the whole text, then calls agrees for
 * each cut; the first mismatch fills why and ends the check.
 */
#include "FuzzChecks.h"
#include "FuzzInput.h"
#include "ReferenceLines.h"

#include <LinePos.h>

namespace FuzzChecks {

namespace {

bool agrees(QStringView text, const ReferenceLines &reference, qsizetype length, QString &why)
{
    LinePos linePos;
    // Earlier contents of the record must not matter.
    linePos.LineLens = {7, -3, 12};
    linePos.LineNo = 99;
    Module1::GetLinePos(text.left(length), linePos);

    const int wantNo = reference.lineNoOfPrefix(length);
    if (linePos.LineNo != wantNo) {
        why = QStringLiteral("prefix of %1 characters: LineNo %2, want %3")
                  .arg(length)
                  .arg(linePos.LineNo)
                  .arg(wantNo);
        return false;
    }
    // LineNo counts from 0, so a text without line ends still needs one entry. Passing this test
    // also makes the index wantNo below valid.
    if (linePos.LineLens.size() != wantNo + 1) {
        why = QStringLiteral("prefix of %1 characters: %2 LineLens for LineNo %3")
                  .arg(length)
                  .arg(linePos.LineLens.size())
                  .arg(wantNo);
        return false;
    }
    if (linePos.LineLens[wantNo] != reference.lineLenOfPrefix(length)) {
        why = QStringLiteral("prefix of %1 characters: last line length %2, want %3")
                  .arg(length)
                  .arg(linePos.LineLens[wantNo])
                  .arg(reference.lineLenOfPrefix(length));
        return false;
    }
    // Every earlier line's length: the characters between its line ends.
    qsizetype total = 0;
    for (int len : linePos.LineLens) {
        // A negative length has to fail here, as it could hide in the sum: 5 and -2 add up to 3
        // just as 1 and 2 do.
        if (len < 0) {
            why = QStringLiteral("prefix of %1 characters: a negative line length").arg(length);
            return false;
        }
        total += len;
    }
    qsizetype inLines = 0;
    for (qsizetype k = 0; k < length; ++k)
        inLines += text[k] != u'\r' && text[k] != u'\n';
    if (total != inLines) {
        why = QStringLiteral("prefix of %1 characters: line lengths add up to %2, want %3")
                  .arg(length)
                  .arg(total)
                  .arg(inLines);
        return false;
    }
    return true;
}

} // namespace

bool linePos(const std::uint8_t *data, std::size_t size, QString &why)
{
    FuzzInput input(data, size);
    const QString text = input.restString();
    const ReferenceLines reference(text);

    // The whole text, and prefixes cut at a few places (between a CR and its LF among them).
    if (!agrees(text, reference, text.size(), why) || !agrees(text, reference, 0, why))
        return false;
    const std::uint8_t seed = size > 0 ? data[0] : 0;
    // The + 1 keeps the divisor above zero for an empty text and lets the cut reach the full
    // length. For 9 characters and a seed of 23 the cuts are 3, 4 and 3.
    for (qsizetype cut : {qsizetype(seed) % (text.size() + 1), text.size() / 2, text.size() / 3}) {
        if (!agrees(text, reference, cut, why))
            return false;
    }
    const qsizetype crlf = text.indexOf(QStringLiteral("\r\n"));
    if (crlf >= 0 && !agrees(text, reference, crlf + 1, why))
        return false;
    return true;
}

} // namespace FuzzChecks
