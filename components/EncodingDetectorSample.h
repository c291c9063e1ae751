#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <vector>

// The part of a sample the detector rates, and its byte counts. Long ASCII runs are cut to
// their ends: every candidate reads them alike, and past two ASCII bytes each of the
// multi-byte encodings is back at a character's start, so the rest decodes as in the sample.
class EncodingDetectorSample
{
public:
    // Rated at most: more text does not change the ranking, only its cost.
    static constexpr qsizetype RatedBytes = 8 * 1024;

    // limit: how many bytes are kept at most.
    explicit EncodingDetectorSample(QByteArrayView sample, qsizetype limit = RatedBytes);

    QByteArrayView bytes() const { return m_bytes; }
    // ESC followed by '$' or '(' (an ISO-2022 shift): the text is then kept as it is.
    bool hasShifts() const { return m_shifts; }
    // Whether bytes() ends before the sample does, and where in the sample it ends.
    bool isCut() const { return m_cut; }
    qsizetype ratedEnd() const { return m_ratedEnd; }
    using Histogram = std::array<std::int64_t, 256>;
    // How often each byte value occurs in bytes().
    const Histogram &histogram() const { return m_histogram; }
    std::int64_t asciiBytes() const { return m_ascii; }
    std::int64_t upperBytes() const { return m_bytes.size() - m_ascii; }
    // Each pair of neighbouring bytes of which one is above 0x7F, with its count.
    struct Pair
    {
        unsigned char first, second;
        std::int64_t count;
    };
    const std::vector<Pair> &upperPairs() const { return m_pairs; }
    // The same of the sample beyond the rated part, for the upper bytes marked in which only:
    // the pairs and lone bytes in which those bytes take part.
    void countBeyond(QByteArrayView sample, const std::array<bool, 256> &which, std::vector<Pair> &pairs,
                     Histogram &lone) const;
    // How often each upper byte stands alone: between ASCII bytes that are not letters.
    const Histogram &loneUpper() const { return m_lone; }

private:
    void condense(QByteArrayView sample, qsizetype limit);
    void countPairs();

    QByteArray m_bytes;
    bool m_shifts = false;
    bool m_cut = false;
    qsizetype m_ratedEnd = 0;
    Histogram m_histogram{};
    std::int64_t m_ascii = 0;
    std::vector<Pair> m_pairs;
    Histogram m_lone{};
};
