/*
 * Boils a byte sample down to the part worth rating and tallies it for the detector's cost sums.
 * The constructor looks for ISO-2022 shifts first, as they decide whether the bytes are kept
 * verbatim or have long ASCII runs shortened; histogram, pair and lone-byte counts then come from
 * the kept bytes. countBeyond() resumes at m_ratedEnd, an offset into the original sample, so it
 * must be given the same bytes as the constructor.
 */
#include "EncodingDetectorSample.h"

#include <algorithm>

namespace {

// An ASCII run longer than this keeps this many bytes at each end.
constexpr qsizetype RunEnd = 3;

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether bytes[i], an upper byte, stands between ASCII bytes that are not letters.
bool standsAlone(QByteArrayView bytes, qsizetype i)
{
    // Either end of the bytes passes as a non-letter neighbour; another upper byte beside it does
    // not.
    const bool before = i == 0 || (isAscii(bytes[i - 1]) && !isAsciiLetter(bytes[i - 1]));
    const bool after = i + 1 == bytes.size() || (isAscii(bytes[i + 1]) && !isAsciiLetter(bytes[i + 1]));
    return before && after;
}

} // namespace

EncodingDetectorSample::EncodingDetectorSample(QByteArrayView sample, qsizetype limit)
{
    // Stops at the first shift; an ESC in the last position has no byte after it to test.
    for (qsizetype i = sample.indexOf('\x1B'); i >= 0 && i + 1 < sample.size() && !m_shifts;
         i = sample.indexOf('\x1B', i + 1)) {
        m_shifts = sample[i + 1] == '$' || sample[i + 1] == '(';
    }
    if (m_shifts) {
        m_bytes = sample.first(std::min(sample.size(), limit)).toByteArray(); // shift state spans runs
        m_cut = m_bytes.size() < sample.size();
        m_ratedEnd = m_bytes.size();
    } else {
        condense(sample, limit);
    }
    for (const char c : m_bytes)
        ++m_histogram[static_cast<unsigned char>(c)];
    for (int b = 0; b < 0x80; ++b)
        m_ascii += m_histogram[b];
    countPairs();
}

void EncodingDetectorSample::condense(QByteArrayView sample, qsizetype limit)
{
    m_bytes.reserve(std::min(sample.size(), limit) + 2 * RunEnd);
    const char *p = sample.data();
    const char *const end = p + sample.size();
    // Each round takes an upper run and the ASCII run after it; the limit is tested only between
    // rounds, so a cut never splits a run.
    while (p < end && m_bytes.size() < limit) {
        const char *run = p;
        while (p < end && !isAscii(*p))
            ++p;
        m_bytes.append(run, p - run);
        run = p;
        while (p < end && isAscii(*p))
            ++p;
        // A run of 7 such as "abcdefg" becomes "abcefg", one of 6 stays whole. The bytes touching
        // upper bytes survive, so pair and lone counts are unaffected.
        if (p - run > 2 * RunEnd) {
            m_bytes.append(run, RunEnd);
            m_bytes.append(p - RunEnd, RunEnd);
        } else {
            m_bytes.append(run, p - run);
        }
    }
    m_cut = p < end;
    m_ratedEnd = p - sample.data();
}

void EncodingDetectorSample::countPairs()
{
    std::vector<std::uint32_t> counts(0x10000);
    std::vector<std::uint16_t> keys;
    for (qsizetype i = 0; i + 1 < m_bytes.size(); ++i) {
        if (isAscii(m_bytes[i]) && isAscii(m_bytes[i + 1]))
            continue;
        const std::uint16_t key = std::uint16_t(static_cast<unsigned char>(m_bytes[i]) << 8
                                                | static_cast<unsigned char>(m_bytes[i + 1]));
        // Recording a key at its first sighting spares a scan of all 65536 counters; bytes E9 20
        // give key 0xE920.
        if (counts[key]++ == 0)
            keys.push_back(key);
    }
    for (qsizetype i = 0; i < m_bytes.size(); ++i) {
        if (!isAscii(m_bytes[i]))
            m_lone[static_cast<unsigned char>(m_bytes[i])] += standsAlone(m_bytes, i);
    }
    m_pairs.reserve(keys.size());
    for (const std::uint16_t key : keys)
        m_pairs.push_back({static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key & 0xFF), counts[key]});
}

void EncodingDetectorSample::countBeyond(QByteArrayView sample, const std::array<bool, 256> &which,
                                        std::vector<Pair> &pairs, Histogram &lone) const
{
    std::vector<std::uint32_t> counts(0x10000);
    std::vector<std::uint16_t> keys;
    auto add = [&](unsigned char a, unsigned char b) {
        const std::uint16_t key = std::uint16_t(a << 8 | b);
        if (counts[key]++ == 0)
            keys.push_back(key);
    };
    auto marked = [&](qsizetype i) { return which[static_cast<unsigned char>(sample[i])]; };
    for (qsizetype i = m_ratedEnd; i < sample.size(); ++i) {
        if (!marked(i))
            continue;
        // At m_ratedEnd this reaches back to the last rated byte, a pair countPairs() does not
        // see.
        if (i > 0)
            add(static_cast<unsigned char>(sample[i - 1]), static_cast<unsigned char>(sample[i]));
        // A marked successor adds this pair itself: with marked bytes at 10 and 11, it is counted
        // once, at 11.
        if (i + 1 < sample.size() && !marked(i + 1))
            add(static_cast<unsigned char>(sample[i]), static_cast<unsigned char>(sample[i + 1]));
        lone[static_cast<unsigned char>(sample[i])] += standsAlone(sample, i);
    }
    for (const std::uint16_t key : keys)
        pairs.push_back({static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key & 0xFF), counts[key]});
}
