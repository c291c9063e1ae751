#pragma once

#include <cstdint>

// How the detector rates one candidate encoding: the cost (in EncodingFrequency::CostScale
// units, half-nats) of how unlikely the sample's text is when read in it.
namespace EncodingDetectorRating {

// The runner-up must cost this much more (its text e^10 times less likely) for a sure guess.
inline constexpr std::int64_t SureMargin = 20;
// A cost that no reading beats: the encoding's marks are unambiguous.
inline constexpr std::int64_t Decisive = INT64_MIN;

struct Rating
{
    const char *encoding;
    // Preference among candidates that cost the same: lower first.
    int order;
    std::int64_t cost;
    // Equal for candidates that decode the sample to the same text.
    std::uint64_t identity;
    std::int64_t nonAscii;
};

// Cheaper first; of equal costs the preferred candidate.
inline bool ranksBefore(const Rating &a, const Rating &b)
{
    return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
}

// A hash of decoded text (FNV-1a), to tell readings that differ from those that do not.
class TextIdentity
{
public:
    void add(std::uint32_t unit) { m_hash = (m_hash ^ unit) * 0x100000001B3ull; }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

} // namespace EncodingDetectorRating
