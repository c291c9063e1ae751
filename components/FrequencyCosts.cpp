#include "FrequencyCosts.h"

#include <QChar>
#include <QString>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>

namespace {

using EncodingFrequency::Script;

// Costs of the characters a language's table lacks, in cost units. The table leaves 2% of
// its non-ASCII characters to them; these spread that share over plausible counts.
constexpr std::uint8_t UndecodedCost = 60;       // C1 control, U+FFFD, noncharacter: real text has none
constexpr std::uint8_t PrivateUseCost = 36;      // user-defined rows: rare in real text
constexpr std::uint8_t RareIdeographCost = 31;   // beyond the common level: 0.5% over 25,000
constexpr std::uint8_t ForeignCost = 29;         // not of the script: 0.1% over 2,000
constexpr std::uint8_t PunctuationCost = 18;     // dashes, quotes, signs: every script uses them
constexpr std::uint8_t CommonIdeographCost = 24; // common level: 2% over 3,000
constexpr std::uint8_t UnseenLetterCost = 22;    // of the alphabet: 0.5% over 300
// Half-width katakana (older Shift_JIS and EUC-JP text) cost as much as their full-width
// forms and this much more; the voicing marks as a common kana.
constexpr std::uint8_t HalfWidthExtraCost = 0;
constexpr std::uint8_t HalfWidthMarkCost = 10;

bool isCjkScript(Script s)
{
    return s == Script::Japanese || s == Script::Chinese || s == Script::Korean;
}

bool inRange(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

bool isIdeograph(char32_t c)
{
    return inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF) || inRange(c, 0xF900, 0xFAFF)
        || inRange(c, 0x20000, 0x3FFFF);
}

// Where the first level of a national character set lies: those are the characters in daily
// use, so a text the tables were not made from still rates well when it holds them.
struct CommonLevel
{
    const char *language;
    const char *encoding;
    unsigned char leadFirst, leadLast;
    bool lowTrails; // trail bytes 0x40-0x7E too (Big5)
};

constexpr CommonLevel commonLevels[] = {
    {"ja", "EUC-JP", 0xB0, 0xCF, false},   // JIS X 0208 level 1 kanji
    {"zh_CN", "GB18030", 0xB0, 0xD7, false}, // GB 2312 level 1 hanzi
    {"zh_TW", "Big5", 0xA4, 0xC6, true},   // Big5 frequently used characters
    {"ko", "EUC-KR", 0xB0, 0xC8, false},   // KS X 1001 hangul syllables
};

} // namespace

FrequencyCosts::FrequencyCosts(const EncodingFrequency::LanguageModel &model)
    : m_model(&model)
{
    for (const EncodingFrequency::FrequencyGroup &group : model.groups) {
        for (const char16_t *p = group.chars; *p; ++p)
            m_seen.insert(*p, group.cost);
    }
    for (const EncodingFrequency::PairGroup &group : model.pairs) {
        for (const char16_t *p = group.pairs; p[0] && p[1]; p += 2)
            m_pairs.insert(pairKey(p[0], p[1]), group.cost);
    }
    if (isCjkScript(model.script)) {
        markCommonCharacters();
        fillBmpCosts();
    }
}

std::uint8_t FrequencyCosts::cost(char32_t c) const
{
    if (m_model->script == Script::Japanese && inRange(c, 0xFF61, 0xFF9F))
        return halfWidthKanaCost(char16_t(c));
    const std::uint8_t unseen = unseenCost(c);
    if (c <= 0xFFFF) {
        const auto it = m_seen.constFind(char16_t(c));
        if (it != m_seen.constEnd())
            return std::min(*it, unseen);
    }
    return unseen;
}

std::uint8_t FrequencyCosts::halfWidthKanaCost(char16_t c) const
{
    const QString full = QChar(c).decomposition();
    std::uint8_t base = HalfWidthMarkCost;
    if (full.size() == 1 && !QChar(full[0]).isMark())
        base = cost(full[0].unicode());
    return std::uint8_t(std::min(int(base), int(CommonIdeographCost)) + HalfWidthExtraCost);
}

char16_t FrequencyCosts::symbol(char16_t c)
{
    const QChar ch(c);
    if (ch.isMark() || c == u'\u0130') // İ has no one-letter lower case
        return c;
    return ch.isLetter() ? ch.toLower().unicode() : u' ';
}

std::uint8_t FrequencyCosts::unseenCost(char32_t c) const
{
    if (c <= 0x9F || c == 0xFFFD || inRange(c, 0xFDD0, 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return UndecodedCost;
    if (inRange(c, 0xE000, 0xF8FF) || c >= 0xF0000)
        return PrivateUseCost;
    if (inRange(c, 0x2010, 0x2027) || inRange(c, 0xA0, 0xBF) || c == 0xD7 || c == 0xF7)
        return PunctuationCost; // and the Latin-1 signs: ° ± µ © § ×
    if (!isOfScript(c))
        return ForeignCost;
    if (!isCjkScript(m_model->script))
        return UnseenLetterCost;
    if (c < m_common.size() && m_common[c])
        return CommonIdeographCost;
    return RareIdeographCost;
}

bool FrequencyCosts::isOfScript(char32_t c) const
{
    switch (m_model->script) {
    case Script::Latin:
        return inRange(c, 0xC0, 0x24F) || inRange(c, 0x1E00, 0x1EFF) || inRange(c, 0x300, 0x36F);
    case Script::Cyrillic:
        return inRange(c, 0x400, 0x52F);
    case Script::Greek:
        return inRange(c, 0x370, 0x3FF) || inRange(c, 0x1F00, 0x1FFF);
    case Script::Hebrew:
        return inRange(c, 0x590, 0x5FF);
    case Script::Arabic:
        return inRange(c, 0x600, 0x6FF) || inRange(c, 0xFB50, 0xFEFF);
    case Script::Japanese:
        return isIdeograph(c) || inRange(c, 0x3000, 0x30FF) || inRange(c, 0xFF00, 0xFFEF);
    case Script::Chinese:
        return isIdeograph(c) || inRange(c, 0x3000, 0x303F) || inRange(c, 0xFF00, 0xFFEF);
    case Script::Korean:
        return inRange(c, 0xAC00, 0xD7A3) || inRange(c, 0x3130, 0x318F) || isIdeograph(c)
            || inRange(c, 0x3000, 0x303F) || inRange(c, 0xFF00, 0xFFEF);
    }
    return false;
}

void FrequencyCosts::markCommonCharacters()
{
    const auto level = std::find_if(std::begin(commonLevels), std::end(commonLevels),
                                    [this](const CommonLevel &l) { return std::strcmp(l.language, name()) == 0; });
    if (level == std::end(commonLevels))
        return;
    std::string bytes;
    for (int lead = level->leadFirst; lead <= level->leadLast; ++lead) {
        for (int trail = level->lowTrails ? 0x40 : 0xA1; trail <= 0xFE; ++trail) {
            if (trail > 0x7E && trail < 0xA1)
                continue;
            bytes += char(lead);
            bytes += char(trail);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(level->encoding, &status);
    if (U_FAILURE(status))
        return;
    std::vector<UChar> text(bytes.size() + 1);
    const int32_t length = ucnv_toUChars(converter, text.data(), int32_t(text.size()), bytes.data(),
                                         int32_t(bytes.size()), &status);
    ucnv_close(converter);
    m_common.assign(0x10000, false);
    for (int32_t i = 0; U_SUCCESS(status) && i < length; ++i) {
        if (isIdeograph(text[i]) || inRange(text[i], 0xAC00, 0xD7A3))
            m_common[text[i]] = true;
    }
}

void FrequencyCosts::fillBmpCosts()
{
    m_bmp.resize(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c)
        m_bmp[c] = c < 0x80 ? 0 : inRange(c, 0xDC00, 0xDFFF) ? 0 : inRange(c, 0xD800, 0xDBFF) ? ForeignCost : cost(c);
}
