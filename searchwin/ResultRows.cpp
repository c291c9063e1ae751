#include "ResultRows.h"

#include "LineText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Lines are packed into blocks of this size; a longer line gets a block of its own.
constexpr size_t blockBytes = size_t(1) << 20;

// Copies text to target one byte a character; false when a character does not fit in
// Latin-1 (target then holds garbage). One pass, which the compiler vectorises.
bool narrowLatin1(QStringView text, char *target)
{
    const char16_t *source = text.utf16();
    const qsizetype length = text.size();
    char16_t all = 0;
    for (qsizetype i = 0; i < length; ++i) {
        all |= source[i];
        target[i] = char(source[i]);
    }
    return all < 0x100;
}

} // namespace

ResultRows::ResultRows() = default;
ResultRows::~ResultRows() = default;

void ResultRows::append(int vlngSelY, int vlngSelX, const QString &vstrHitLine, const QString &vstrPath, int hitLength)
{
    const int path = pathIndex(vstrPath);
    m_rows.push_back(Row{lineIndex(vlngSelY, vstrHitLine, path), vlngSelX, hitLength});
}

void ResultRows::clear()
{
    m_rows = {};
    m_lines = {};
    m_paths = {};
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_hasOpen = false;
    m_openUsed = 0;
    m_last = {};
}

int ResultRows::pathIndex(const QString &path)
{
    // Rows arrive in walk order: all hits of a file follow each other, and carry the one
    // string of the file's path. The stored copy shares that string, so its data stays alive
    // and an equal address means the same path.
    if (m_last.path >= 0 && (path.constData() == m_last.pathData || path == m_paths.back()))
        return m_last.path;
    m_paths.push_back(path);
    m_last.path = int(m_paths.size()) - 1;
    m_last.pathData = m_paths.back().constData();
    return m_last.path;
}

int ResultRows::lineIndex(int selY, const QString &text, int path)
{
    // The same line of the same file, reported again for its next hit: share it. Hits on one
    // line carry the one string of its text (held here, so its data cannot be reused for
    // another), so equal data means the same text without comparing it, which on a very long
    // line with many hits would be quadratic. A line longer than a row holds comes in
    // stretches of equal length, told apart by their text.
    if (m_last.line >= 0 && m_last.linePath == path && m_last.selY == selY
        && (text.constData() == m_last.lineText.constData() || text == m_last.lineText))
        return m_last.line;
    Line &line = m_lines.emplace_back();
    line.length = qint32(text.size());
    line.selY = selY;
    line.path = path;
    store(text, line);
    m_last.line = int(m_lines.size()) - 1;
    m_last.linePath = path;
    m_last.selY = selY;
    m_last.lineText = text;
    return m_last.line;
}

char *ResultRows::allocate(size_t bytes, bool wide, quint32 &block, quint32 &offset)
{
    if (bytes > blockBytes / 4) {
        // A long line gets a block of its own; the open block stays open.
        m_blocks.emplace_back(new char[std::max<size_t>(bytes, 1)]);
        block = quint32(m_blocks.size() - 1);
        offset = 0;
        return m_blocks.back().get();
    }
    size_t at = wide ? (m_openUsed + 1) & ~size_t(1) : m_openUsed; // UTF-16 stays aligned
    if (!m_hasOpen || at + bytes > blockBytes) {
        m_blocks.emplace_back(new char[blockBytes]);
        m_open = m_blocks.size() - 1;
        m_hasOpen = true;
        at = 0;
    }
    m_openUsed = at + bytes;
    block = quint32(m_open);
    offset = quint32(at);
    return m_blocks[m_open].get() + at;
}

void ResultRows::giveBack(quint32 block, quint32 offset)
{
    if (m_hasOpen && block == m_open)
        m_openUsed = offset;
    else if (block + 1 == m_blocks.size())
        m_blocks.pop_back(); // the long line's own block
}

void ResultRows::store(QStringView text, Line &line)
{
    // Nearly every line fits in Latin-1: it is narrowed in one pass that also finds out
    // whether it fits; a line that does not is stored again as UTF-16.
    const size_t length = size_t(text.size());
    line.wide = false;
    if (narrowLatin1(text, allocate(length, false, line.block, line.offset)))
        return;
    giveBack(line.block, line.offset);
    line.wide = true;
    std::memcpy(allocate(length * 2, true, line.block, line.offset), text.data(), length * 2);
}

QString ResultRows::text(const Line &line, qsizetype length) const
{
    return text(line, 0, length);
}

QString ResultRows::text(const Line &line, qsizetype from, qsizetype length) const
{
    const char *data = m_blocks[line.block].get() + line.offset;
    if (line.wide)
        return QString(reinterpret_cast<const QChar *>(data) + from, length);
    return QString::fromLatin1(data + from, length);
}

QString ResultRows::format00000(qint64 value)
{
    const QString digits = QString::number(std::llabs(value)).rightJustified(5, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString ResultRows::rowText(qsizetype row) const
{
    return rowText(row, -1);
}

QString ResultRows::rowText(qsizetype row, qsizetype maxLineLength, qsizetype *hitIndex, qsizetype *lineStart,
                            qsizetype *hitEnd) const
{
    const Row &r = m_rows[size_t(row)];
    const Line &line = m_lines[size_t(r.line)];
    // Where the occurrence lies in the line text: at its column, or, in the stretch that a
    // line too long to carry whole brings, the stretch's lead before it.
    const qsizetype column = qsizetype(r.selX) - 1;
    const qsizetype hit = std::clamp<qsizetype>(column < line.length ? column : LineText::Lead, 0, line.length);

    const bool cut = maxLineLength >= 0 && line.length > maxLineLength;
    qsizetype from = 0;
    qsizetype kept = line.length;
    if (cut) {
        // The occurrence a quarter into the stretch kept, so that it shows with what follows.
        from = std::clamp<qsizetype>(hit - maxLineLength / 4, 0, line.length - maxLineLength);
        kept = maxLineLength;
    }
    QString lineText = text(line, from, kept);
    if (from > 0 && !lineText.isEmpty() && lineText.front().isLowSurrogate()) {
        lineText.remove(0, 1); // never split a surrogate pair
        ++from;
    }
    const bool cutEnd = cut && from + lineText.size() < line.length;
    if (cutEnd && !lineText.isEmpty() && lineText.back().isHighSurrogate())
        lineText.chop(1);

    QString result;
    result.reserve(16 + lineText.size() + 2);
    result += format00000(qint64(line.selY) + 1);
    result += QLatin1Char('/');
    result += format00000(r.selX);
    result += QLatin1String(" |");
    const qsizetype start = result.size();
    if (from > 0)
        result += QChar(0x2026);
    if (hitIndex)
        *hitIndex = result.size() + std::clamp<qsizetype>(hit - from, 0, lineText.size());
    if (lineStart)
        *lineStart = start;
    if (hitEnd)
        *hitEnd = result.size() + std::clamp<qsizetype>(hit + qsizetype(r.length) - from, 0, lineText.size());
    result += lineText;
    if (cutEnd)
        result += QChar(0x2026);
    return result;
}

const QString &ResultRows::path(qsizetype row) const
{
    return m_paths[size_t(m_lines[size_t(m_rows[size_t(row)].line)].path)];
}

QString ResultRows::lineText(qsizetype row) const
{
    const Line &line = m_lines[size_t(m_rows[size_t(row)].line)];
    return text(line, line.length);
}

ResultRows::Parts ResultRows::parts(qsizetype row) const
{
    const Row &r = m_rows[size_t(row)];
    const Line &line = m_lines[size_t(r.line)];
    const char *data = m_blocks[line.block].get() + line.offset;
    const QAnyStringView text = line.wide
        ? QAnyStringView(QStringView(reinterpret_cast<const char16_t *>(data), line.length))
        : QAnyStringView(QLatin1StringView(data, line.length));
    return Parts{qint64(line.selY) + 1, r.selX, text, r.line, line.path};
}
