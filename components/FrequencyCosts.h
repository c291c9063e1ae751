#pragma once

#include "EncodingFrequency.h"

#include <QHash>

#include <cstdint>
#include <vector>

// The cost (-EncodingFrequency::CostScale * ln p) of each character in text of one language:
// its table's cost for characters its text holds, an estimate by kind for the others (unseen
// letters of its script, foreign characters, private-use characters, C1 controls and
// replacement characters for bytes that did not decode).
class FrequencyCosts
{
public:
    explicit FrequencyCosts(const EncodingFrequency::LanguageModel &model);

    const char *name() const { return m_model->name; }
    EncodingFrequency::Script script() const { return m_model->script; }
    // c > 0x7F; ASCII is rated by the caller, the same for every language.
    std::uint8_t cost(char32_t c) const;
    // How much likelier the letter pair is than its letters apart (a negative cost), 0 when
    // the table does not list it; a and b are symbol()s.
    int pairCost(char16_t a, char16_t b) const { return m_pairs.value(pairKey(a, b), 0); }
    // A character as the pair table knows it: letters and marks in lower case, ' ' for others.
    static char16_t symbol(char16_t c);
    // For the languages with ideographs or syllables, one cost per BMP code unit (a surrogate
    // counts as a foreign character, its pair once); empty for the others.
    const std::vector<std::uint8_t> &bmpCosts() const { return m_bmp; }

private:
    static std::uint32_t pairKey(char16_t a, char16_t b) { return std::uint32_t(a) << 16 | b; }
    std::uint8_t unseenCost(char32_t c) const;
    std::uint8_t halfWidthKanaCost(char16_t c) const;
    bool isOfScript(char32_t c) const;
    void markCommonCharacters();
    void fillBmpCosts();

    const EncodingFrequency::LanguageModel *m_model;
    QHash<char16_t, std::uint8_t> m_seen;
    QHash<std::uint32_t, std::int8_t> m_pairs;
    // Characters of the first, common level of the language's national character set.
    std::vector<bool> m_common;
    std::vector<std::uint8_t> m_bmp;
};
