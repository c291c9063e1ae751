#pragma once

#include "FrequencyCosts.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

// The encodings the detector weighs, each with the languages written in it and the costs it
// rates decoded text with; made once, on first use, and shared by every thread.
class EncodingDetectorCandidates
{
public:
    struct MultiByte
    {
        const char *encoding;
        // Only for text with ISO-2022 shifts (its bytes are all ASCII).
        bool needsEscapes;
        std::vector<const FrequencyCosts *> languages;
    };

    struct SingleByte
    {
        const char *encoding;
        // What bytes 0x80-0xFF decode to (U+FFFD where they do not).
        std::array<char16_t, 128> upper;
        // Those characters as FrequencyCosts::symbol()s.
        std::array<char16_t, 128> upperSymbols;
        // Which of them are lower-case letters (-1) and capitals (1).
        std::array<std::int8_t, 128> upperCases;
        std::vector<const FrequencyCosts *> languages;
        // Per language, the cost of each of those bytes.
        std::vector<std::array<std::uint8_t, 128>> costs;
        // Added to every reading: how much less often text comes in this code page.
        std::int64_t rarity;
    };

    static const EncodingDetectorCandidates &instance();

    // Most preferred first: of candidates that read a text alike, the first is taken.
    const std::vector<MultiByte> &multiByte() const { return m_multiByte; }
    const std::vector<SingleByte> &singleByte() const { return m_singleByte; }

private:
    EncodingDetectorCandidates();
    const FrequencyCosts *language(const QByteArray &name) const;

    std::deque<FrequencyCosts> m_languages;
    std::vector<MultiByte> m_multiByte;
    std::vector<SingleByte> m_singleByte;
};
