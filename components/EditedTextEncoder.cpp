#include "EditedTextEncoder.h"

#include "TextDecoder.h"
#include "TextSpanDiff.h"

#include <algorithm>

namespace {

using Change = TextSpanDiff::Change;

// Positions where a span may begin or end: between two characters of the original (its units
// of one character share a byte offset) and not inside a surrogate pair of the edited text.
class CharacterBoundaries
{
public:
    explicit CharacterBoundaries(const TextSnapshot &original, QStringView edited)
        : m_offsets(original.offsets)
        , m_edited(edited)
    {
    }

    bool at(qsizetype originalAt, qsizetype editedAt) const
    {
        const qsizetype n = qsizetype(m_offsets.size());
        const bool inOriginal = originalAt == 0 || originalAt == n
            || m_offsets[size_t(originalAt)] != m_offsets[size_t(originalAt - 1)];
        const bool inEdited = editedAt == 0 || editedAt == m_edited.size()
            || !(m_edited[editedAt - 1].isHighSurrogate() && m_edited[editedAt].isLowSurrogate());
        return inOriginal && inEdited;
    }

    // Widens the changes to character boundaries; changes that come to touch become one.
    std::vector<Change> widened(const std::vector<Change> &changes) const
    {
        std::vector<Change> out;
        size_t next = 0;
        while (next < changes.size()) {
            Change c = changes[next++];
            // Before a change the texts are equal, so both sides move back together.
            while (!at(c.originalStart, c.editedStart)) {
                --c.originalStart;
                --c.editedStart;
            }
            if (!out.empty() && c.originalStart <= out.back().originalEnd) {
                c.originalStart = out.back().originalStart;
                c.editedStart = out.back().editedStart;
                out.pop_back();
            }
            for (;;) {
                while (!at(c.originalEnd, c.editedEnd)
                       && (next == changes.size() || c.originalEnd < changes[next].originalStart)) {
                    ++c.originalEnd;
                    ++c.editedEnd;
                }
                if (next == changes.size() || c.originalEnd < changes[next].originalStart)
                    break;
                c.originalEnd = changes[next].originalEnd;
                c.editedEnd = changes[next].editedEnd;
                ++next;
            }
            out.push_back(c);
        }
        return out;
    }

private:
    const std::vector<qint64> &m_offsets;
    QStringView m_edited;
};

bool sameFormat(const TextFormat &a, const TextFormat &b)
{
    return a.encoding == b.encoding && a.bom == b.bom;
}

} // namespace

EditedTextEncoder::EditedTextEncoder(const TextFormat &format)
    : m_format(format)
{
}

std::optional<TextSnapshot> EditedTextEncoder::encode(const QString &text,
                                                      const TextSnapshot *original) const
{
    if (original && sameFormat(original->format, m_format)) {
        if (original->text == text) {
            TextSnapshot same = *original;
            same.format = m_format;
            return same;
        }
        if (const std::optional<QByteArray> bytes = spliced(text, *original)) {
            if (std::optional<TextSnapshot> written = verified(*bytes, original->textStart, text))
                return written;
        }
        // A span met a shift or an escaped byte that reads differently next to the new bytes:
        // the whole text, encoded at once, is still right, if not as close to the original.
    }
    bool ok = false;
    const QByteArray bytes = CTextFile::encode(text, m_format, &ok);
    if (!ok)
        return std::nullopt;
    // The bytes of an empty text are the BOM alone, if any.
    const qsizetype textStart = CTextFile::encode(QString(), m_format).size();
    return verified(bytes, textStart, text);
}

bool EditedTextEncoder::isStateful() const
{
    const QByteArray name = m_format.encoding.toUpper();
    return name.contains("2022") || name.startsWith("HZ") || name == "UTF-7";
}

std::optional<QByteArray> EditedTextEncoder::spliced(const QString &text,
                                                     const TextSnapshot &original) const
{
    const QByteArray &bytes = original.bytes;
    const qsizetype n = original.text.size();
    if (qsizetype(original.offsets.size()) != n || original.textStart < 0
        || original.textStart > bytes.size())
        return std::nullopt;
    const bool stateful = isStateful();
    const std::vector<Change> changes = CharacterBoundaries(original, text).widened(
        TextSpanDiff(original.text, text, stateful).changes());

    // Where the bytes of unit i begin: at its first byte, at the text's first byte for the
    // first unit, after the last byte for the end. In a stateful encoding a span begins at a
    // line start, right after the one byte of the line end, so that the shift back to the
    // initial state that may follow it (ESC $ B before a line of kanji) stays with the span.
    const auto byteAt = [&](qsizetype i) -> qint64 {
        if (i == 0)
            return original.textStart;
        if (i == n)
            return bytes.size();
        const QChar before = original.text[i - 1];
        if (stateful && (before == u'\n' || before == u'\r'))
            return original.offsets[size_t(i - 1)] + 1;
        return original.offsets[size_t(i)];
    };
    const auto originalBytes = [&](qsizetype from, qsizetype to) {
        const qint64 begin = byteAt(from), end = byteAt(to);
        return QByteArrayView(bytes).sliced(begin, std::max<qint64>(end - begin, 0));
    };
    TextFormat noBom = m_format;
    noBom.bom = false;
    QByteArray out;
    out.reserve(bytes.size() + (text.size() - n > 0 ? text.size() - n : 0));
    out.append(QByteArrayView(bytes).first(original.textStart));
    qsizetype done = 0;
    for (const Change &c : changes) {
        if (c.originalStart > done)
            out.append(originalBytes(done, c.originalStart));
        bool ok = false;
        out.append(CTextFile::encode(text.sliced(c.editedStart, c.editedEnd - c.editedStart), noBom, &ok));
        if (!ok)
            return std::nullopt;
        done = c.originalEnd;
    }
    if (n > done)
        out.append(originalBytes(done, n));
    return out;
}

std::optional<TextSnapshot> EditedTextEncoder::verified(const QByteArray &bytes, qsizetype textStart,
                                                        const QString &text) const
{
    TextSnapshot written;
    written.bytes = bytes;
    written.textStart = textStart;
    written.format = m_format;
    written.text.reserve(text.size());
    written.offsets.reserve(size_t(text.size()));
    TextDecoder decoder(m_format.encoding);
    decoder.decode(QByteArrayView(bytes).sliced(textStart), true, written.text, &written.offsets);
    if (written.text != text)
        return std::nullopt;
    for (qint64 &offset : written.offsets)
        offset += textStart;
    return written;
}
