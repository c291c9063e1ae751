#include "TextCodecIcu.h"

#include "EncodingChoice.h"
#include "TextCodec.h"
#include "TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <cstring>
#include <memory>

namespace TextCodecIcu {

namespace {

// Below this the detector is guessing; such text is left to the one-byte-per-character reading.
constexpr int32_t kMinConfidence = 10;
// Each candidate costs a round trip over the whole file; the likely ones come first.
constexpr qsizetype kMaxCandidates = 4;

struct ConverterCloser
{
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

struct DetectorCloser
{
    void operator()(UCharsetDetector *d) const { ucsdet_close(d); }
};
using Detector = std::unique_ptr<UCharsetDetector, DetectorCloser>;

// A converter for writing that stops at the first character it has no exact mapping for.
Converter openStrict(const char *encoding)
{
    UErrorCode err = U_ZERO_ERROR;
    Converter conv(ucnv_open(encoding, &err));
    if (U_FAILURE(err))
        return nullptr;
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(conv.get(), false);
    if (U_FAILURE(err))
        return nullptr;
    return conv;
}

bool isWanted(const char *name)
{
    // UTF-8 has been tried before; the others would read binary files as text without ASCII.
    static const char *const excluded[] = {"UTF-8", "UTF-16BE", "UTF-16LE", "UTF-32BE",
                                           "UTF-32LE", "IBM420_rtl", "IBM420_ltr",
                                           "IBM424_rtl", "IBM424_ltr"};
    for (const char *e : excluded) {
        if (std::strcmp(name, e) == 0)
            return false;
    }
    return true;
}

// What the detector looks at: the same sample the encoding choice takes, so the cost stays the
// same however large the file is.
QByteArrayView sampleOf(QByteArrayView bytes)
{
    const qsizetype start = qMax<qsizetype>(0, EncodingChoice::sampleStart(bytes));
    return bytes.sliced(start, qMin(EncodingChoice::SampleBytes, bytes.size() - start));
}

} // namespace

QList<QByteArray> detect(QByteArrayView bytes)
{
    QList<QByteArray> names;
    UErrorCode err = U_ZERO_ERROR;
    Detector det(ucsdet_open(&err));
    if (U_FAILURE(err))
        return names;
    const QByteArrayView sample = sampleOf(bytes);
    ucsdet_setText(det.get(), sample.data(), int32_t(sample.size()), &err);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(det.get(), &count, &err);
    if (U_FAILURE(err))
        return names;
    for (int32_t i = 0; i < count && names.size() < kMaxCandidates; ++i) {
        UErrorCode e = U_ZERO_ERROR;
        const char *name = ucsdet_getName(matches[i], &e);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &e);
        if (U_SUCCESS(e) && name && confidence >= kMinConfidence && isWanted(name))
            names.append(QByteArray(name));
    }
    return names;
}

namespace {

// Appends the bytes of text to bytes, the converter's state carried on; flush ends the text.
bool appendEncoded(UConverter *conv, QStringView text, QByteArray &bytes, bool flush)
{
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *const sourceEnd = source + text.size();
    qsizetype written = bytes.size();
    bytes.resize(written + qMax<qsizetype>(text.size() * 2, 16));
    for (;;) {
        char *base = bytes.data();
        char *target = base + written;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_fromUnicode(conv, &target, base + bytes.size(), &source, sourceEnd, nullptr, flush,
                         &err);
        written = target - base;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            bytes.resize(bytes.size() * 2);
            continue;
        }
        bytes.truncate(written);
        return U_SUCCESS(err);
    }
}

// The bytes of text, each TextEscape unit written as its byte between the encoded stretches.
std::optional<QByteArray> encodeRaw(QStringView text, const char *encoding)
{
    Converter conv = openStrict(encoding);
    if (!conv)
        return std::nullopt;
    QByteArray bytes;
    const bool ok = TextCodec::splitEscapes(
        text, [&](QStringView run) { return appendEncoded(conv.get(), run, bytes, false); },
        [&](unsigned char b) { bytes.append(char(b)); });
    if (!ok || !appendEncoded(conv.get(), QStringView(), bytes, true))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> encode(QStringView text, const char *encoding)
{
    std::optional<QByteArray> bytes = encodeRaw(text, encoding);
    if (!bytes)
        return std::nullopt;
    // Even with the stop callback ICU skips default-ignorable characters it cannot map (soft
    // hyphen, zero-width space, ...), and a one-way mapping would read back as another character:
    // the text is encodable only when its bytes read back as the same text (escapes included).
    TextDecoder decoder{QByteArray(encoding)};
    QString back;
    decoder.decode(*bytes, true, back);
    if (back != text)
        return std::nullopt;
    return bytes;
}

} // namespace TextCodecIcu
