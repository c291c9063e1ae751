/*
 * Turns a keyword and its modes into one matcher, plus the data that decides whether raw UTF-8 can
 * be searched. The constructor does this once: it folds the keyword if case is ignored, derives a
 * byte needle where bytes can stand for the text, and gives both to the matcher the keyword mode
 * selects.
 */
#include "SearchKey.h"

#include "CaseFold.h"
#include "LiteralMatcher.h"
#include "RegexMatcher.h"
#include "WholeWordMatcher.h"

#include <utility>
#include <vector>

namespace {

bool hasLoneSurrogate(const QString &text)
{
    // A high surrogate directly followed by a low one is stepped over as a pair, so any surrogate
    // still met stands alone.
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate())
            ++k;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

bool allBelow(const QString &text, char16_t limit)
{
    for (const QChar c : text)
        if (c.unicode() >= limit)
            return false;
    return true;
}

} // namespace

SearchKey::SearchKey()
    : SearchKey(QString(), CompareMode::Exact)
{
}

SearchKey::SearchKey(const QString &keyWord, CompareMode mode, KeywordMode keywordMode)
    : m_keyWord(keyWord)
    , m_mode(mode)
    , m_keywordMode(keywordMode)
{
    if (m_keywordMode == KeywordMode::RegularExpression) {
        // The expression is compiled as written; it matches bytes and text itself.
        m_pattern = keyWord;
        std::shared_ptr<const RegexMatcher> regex;
        if (!keyWord.isEmpty())
            regex = RegexMatcher::compile(keyWord, ignoreCase());
        m_unusable = !keyWord.isEmpty() && !regex;
        if (regex) {
            m_matcher = std::move(regex);
            return;
        }
        // matcher() dereferences m_matcher unchecked, so an empty or rejected expression still
        // gets an object, with an empty pattern.
        m_matcher = std::make_shared<const LiteralMatcher>(QString(), QByteArray(), false);
        return;
    }
    m_pattern = ignoreCase() ? CaseFold::fold(keyWord) : keyWord;
    QByteArray needle;
    // A lone surrogate can match half of a pair, which bytes cannot show.
    if (!m_keyWord.isEmpty() && !hasLoneSurrogate(m_keyWord)) {
        if (!ignoreCase()) {
            needle = m_keyWord.toUtf8();
        } else if (allBelow(m_keyWord, 0x80)) {
            // Taken from the folded pattern, so "Key" gives the bytes "key". A keyword with
            // non-ASCII letters leaves the needle empty when case is ignored.
            needle = m_pattern.toLatin1();
            // A needle containing k adds E2 84 AA, the UTF-8 bytes of KELVIN SIGN, which a byte
            // comparison with k would miss.
            for (const auto &[cp, ascii] : CaseFold::foldsIntoAscii()) {
                if (needle.contains(ascii))
                    m_foldingChars.append(QString::fromUcs4(&cp, 1).toUtf8());
            }
        }
    }
    if (m_keywordMode == KeywordMode::WholeWord)
        m_matcher = std::make_shared<const WholeWordMatcher>(m_pattern, needle, ignoreCase());
    else
        m_matcher = std::make_shared<const LiteralMatcher>(m_pattern, needle, ignoreCase());
}

std::optional<KeywordProblem> SearchKey::problemWith(const QString &keyWord, CompareMode mode, KeywordMode keywordMode)
{
    if (keywordMode != KeywordMode::RegularExpression || keyWord.isEmpty())
        return std::nullopt;
    KeywordProblem problem;
    if (RegexMatcher::compile(keyWord, mode == CompareMode::IgnoreCase, &problem))
        return std::nullopt;
    return problem;
}

SearchKey SearchKey::threadCopy() const
{
    // Building from pointer and size copies the characters; plain assignment would only share the
    // buffer and its atomic reference count.
    const auto own = [](const QString &text) { return QString(text.constData(), text.size()); };
    SearchKey copy = *this;
    copy.m_keyWord = own(m_keyWord);
    copy.m_pattern = own(m_pattern);
    copy.m_foldingChars.clear();
    for (const QByteArray &bytes : m_foldingChars)
        copy.m_foldingChars.append(QByteArray(bytes.constData(), bytes.size()));
    return copy;
}
