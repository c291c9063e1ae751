#pragma once

#include <cstdint>
#include <span>

// How often each non-ASCII character occurs in text of one language: the data the encoding
// detector rates decoded text with. Made from real translated text by bench/encoding_tables.py.
namespace EncodingFrequency {

// The letters a language is written in; characters of its script that its table lacks are
// rated as unseen letters, other characters as foreign ones.
enum class Script : std::uint8_t { Latin, Cyrillic, Greek, Hebrew, Arabic, Japanese, Chinese, Korean };

// Cost units per nat: a cost is -CostScale * ln(p).
inline constexpr int CostScale = 2;

struct FrequencyGroup
{
    // -CostScale * ln p of each character among the language's non-ASCII characters.
    std::uint8_t cost;
    // UTF-16, all in the Basic Multilingual Plane.
    const char16_t *chars;
};

// Letter pairs (folded to lower case; ' ' stands for anything that is not a letter) that
// occur together more often than their letters apart.
struct PairGroup
{
    // -CostScale * ln(P(pair) / (P(first) * P(second))): negative.
    std::int8_t cost;
    // UTF-16, two code units a pair.
    const char16_t *pairs;
};

struct LanguageModel
{
    const char *name;
    Script script;
    std::span<const FrequencyGroup> groups;
    // Empty for the languages written in ideographs or syllables.
    std::span<const PairGroup> pairs;
};

std::span<const LanguageModel> languageModels();

} // namespace EncodingFrequency
