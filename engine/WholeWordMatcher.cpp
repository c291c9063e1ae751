#include "WholeWordMatcher.h"

#include "TextCodec.h"
#include "WordCharacters.h"

namespace {

// Whether the character that begins at data[at] lies wholly before n (valid UTF-8).
bool charInBytes(const char *data, size_t n, size_t at)
{
    if (at >= n)
        return false;
    const auto lead = static_cast<unsigned char>(data[at]);
    unsigned char low = 0;
    unsigned char high = 0;
    return lead < 0x80 || size_t(TextCodec::utf8Lead(lead, low, high)) <= n - at;
}

// Whether the character that begins at text[at] lies wholly in text (a pair with both halves).
bool charInText(QStringView text, qsizetype at)
{
    return at < text.size() && !(text.at(at).isHighSurrogate() && at + 1 == text.size());
}

} // namespace

WholeWordMatcher::WholeWordMatcher(const QString &pattern, const QByteArray &needle, bool caseless)
    : m_literal(pattern, needle, caseless)
{
}

MatchSpan WholeWordMatcher::findInBytes(const char *data, size_t n, size_t from, bool textEnds) const
{
    for (;;) {
        const MatchSpan match = m_literal.findInBytes(data, n, from, textEnds);
        if (!match.found())
            return {};
        const auto start = size_t(match.start);
        const size_t end = start + size_t(match.length);
        if (start == 0 || !WordCharacters::wordCharBefore(data, start)) {
            // The character after it decides; when the window cuts it, the next window does.
            if (!textEnds && !charInBytes(data, n, end))
                return {};
            if (end == n || !WordCharacters::wordCharAt(data, n, end))
                return match;
        }
        from = start + 1;
    }
}

MatchSpan WholeWordMatcher::findInText(QStringView text, qsizetype from, bool textEnds) const
{
    for (;;) {
        const MatchSpan match = m_literal.findInText(text, from, textEnds);
        if (!match.found())
            return {};
        const qsizetype end = match.start + match.length;
        if (match.start == 0 || !WordCharacters::wordCharBefore(text, match.start)) {
            if (!textEnds && !charInText(text, end))
                return {};
            if (end == text.size() || !WordCharacters::wordCharAt(text, end))
                return match;
        }
        from = match.start + 1;
    }
}
