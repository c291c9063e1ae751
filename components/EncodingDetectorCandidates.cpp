#include "EncodingDetectorCandidates.h"

#include <QByteArray>
#include <QChar>

#include <unicode/ucnv.h>

#include <cstring>

namespace {

struct CandidateEntry
{
    const char *encoding;
    // Names of the languages written in it, separated by spaces.
    const char *languages;
    // How much less often text comes in it than in the common code pages (cost units).
    std::uint8_t rarity = 0;
};

// ICU converter names chosen to decode every character the encoding's files carry: "Shift_JIS"
// is ICU's CP932 (NEC and IBM rows included), "EUC-JP" holds JIS X 0212, "GBK" is windows-936
// (0x80 is the euro sign, which GB18030 lacks), "windows-949" is EUC-KR with the UHC syllables.
const CandidateEntry multiByteEntries[] = {
    {"Shift_JIS", "ja"},
    {"EUC-JP", "ja"},
    {"ISO-2022-JP", "ja"},
    {"GB18030", "zh_CN zh_TW"},
    {"GBK", "zh_CN"},
    {"Big5", "zh_TW"},
    {"EUC-KR", "ko"},
    {"windows-949", "ko"},
};

constexpr const char *western = "de fr es it pt nl sv et";
constexpr const char *central = "pl cs hu ro";
constexpr const char *cyrillic = "ru uk bg";
constexpr const char *baltic = "lt lv et";

const CandidateEntry singleByteEntries[] = {
    {"windows-1252", western},
    {"windows-1250", central},
    {"windows-1251", cyrillic},
    {"windows-1253", "el"},
    {"windows-1254", "tr"},
    {"windows-1255", "he"},
    {"windows-1256", "ar"},
    {"windows-1257", baltic, 2},
    {"windows-1258", "vi", 2},
    {"KOI8-R", "ru bg"},
    {"KOI8-U", "uk ru", 2},
    {"ISO-8859-1", western},
    {"ISO-8859-15", western, 4},
    {"ISO-8859-2", central},
    {"ISO-8859-5", cyrillic, 2},
    {"ISO-8859-7", "el"},
    {"ISO-8859-9", "tr"},
    {"ISO-8859-8", "he"},
    {"ISO-8859-6", "ar", 2},
    {"ISO-8859-13", baltic, 6},
    {"ISO-8859-4", baltic, 8},
};

// Each upper byte on its own; one that does not decode reads as U+FFFD.
std::array<char16_t, 128> upperHalf(const char *encoding)
{
    std::array<char16_t, 128> upper;
    upper.fill(u'\uFFFD');
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    for (int b = 0x80; U_SUCCESS(status) && b <= 0xFF; ++b) {
        const char byte = char(b);
        UChar out[2];
        UErrorCode one = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &one);
        if (ucnv_toUChars(converter, out, 2, &byte, 1, &one) == 1 && U_SUCCESS(one))
            upper[b - 0x80] = out[0];
    }
    ucnv_close(converter);
    return upper;
}

} // namespace

const EncodingDetectorCandidates &EncodingDetectorCandidates::instance()
{
    static const EncodingDetectorCandidates candidates;
    return candidates;
}

EncodingDetectorCandidates::EncodingDetectorCandidates()
{
    for (const EncodingFrequency::LanguageModel &model : EncodingFrequency::languageModels())
        m_languages.emplace_back(model);
    for (const CandidateEntry &entry : multiByteEntries) {
        MultiByte candidate{entry.encoding, std::strcmp(entry.encoding, "ISO-2022-JP") == 0, {}};
        for (const QByteArray &name : QByteArray(entry.languages).split(' '))
            candidate.languages.push_back(language(name));
        m_multiByte.push_back(std::move(candidate));
    }
    for (const CandidateEntry &entry : singleByteEntries) {
        std::vector<const FrequencyCosts *> languages;
        for (const QByteArray &name : QByteArray(entry.languages).split(' '))
            languages.push_back(language(name));
        SingleByte candidate{entry.encoding, upperHalf(entry.encoding), {}, {}, languages, {}, entry.rarity};
        for (int i = 0; i < 128; ++i) {
            const QChar c(candidate.upper[i]);
            candidate.upperSymbols[i] = FrequencyCosts::symbol(candidate.upper[i]);
            candidate.upperCases[i] = std::int8_t(c.isLower() ? -1 : c.isUpper() ? 1 : 0);
        }
        for (const FrequencyCosts *costs : languages) {
            std::array<std::uint8_t, 128> byteCosts;
            for (int i = 0; i < 128; ++i)
                byteCosts[i] = costs->cost(candidate.upper[i]);
            candidate.costs.push_back(byteCosts);
        }
        m_singleByte.push_back(std::move(candidate));
    }
}

const FrequencyCosts *EncodingDetectorCandidates::language(const QByteArray &name) const
{
    for (const FrequencyCosts &costs : m_languages) {
        if (name == costs.name())
            return &costs;
    }
    Q_UNREACHABLE();
}
