#include "ResultRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Lines are packed into blocks of this size; a longer line gets a block of its own.
constexpr size_t blockBytes = size_t(1) << 20;

bool fitsLatin1(QStringView text)
{
    char16_t all = 0;
    for (const QChar c : text)
        all |= c.unicode();
    return all < 0x100;
}

} // namespace

ResultRows::ResultRows() = default;
ResultRows::~ResultRows() = default;

void ResultRows::append(int vlngSelY, int vlngSelX, QStringView vstrHitLine, const QString &vstrPath)
{
    const int path = pathIndex(vstrPath);
    m_rows.push_back(Row{lineIndex(vlngSelY, vstrHitLine, path), vlngSelX});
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
}

int ResultRows::pathIndex(const QString &path)
{
    // Rows arrive in walk order: all hits of a file follow each other.
    if (!m_paths.empty() && (m_paths.back().constData() == path.constData() || m_paths.back() == path))
        return int(m_paths.size()) - 1;
    m_paths.push_back(path);
    return int(m_paths.size()) - 1;
}

int ResultRows::lineIndex(int selY, QStringView text, int path)
{
    // The same line of the same file, reported again for its next hit: share it. The texts
    // are not compared; on a very long line with many hits that would be quadratic.
    if (!m_lines.empty()) {
        const Line &last = m_lines.back();
        if (last.path == path && last.selY == selY && last.length == text.size())
            return int(m_lines.size()) - 1;
    }
    Line line = store(text);
    line.selY = selY;
    line.path = path;
    m_lines.push_back(line);
    return int(m_lines.size()) - 1;
}

ResultRows::Line ResultRows::store(QStringView text)
{
    const bool wide = !fitsLatin1(text);
    const size_t bytes = size_t(text.size()) * (wide ? 2 : 1);
    size_t block = 0;
    size_t offset = 0;
    if (bytes > blockBytes / 4) {
        // A long line gets a block of its own; the open block stays open.
        m_blocks.emplace_back(new char[std::max<size_t>(bytes, 1)]);
        block = m_blocks.size() - 1;
    } else {
        offset = wide ? (m_openUsed + 1) & ~size_t(1) : m_openUsed; // UTF-16 stays aligned
        if (!m_hasOpen || offset + bytes > blockBytes) {
            m_blocks.emplace_back(new char[blockBytes]);
            m_open = m_blocks.size() - 1;
            m_hasOpen = true;
            offset = 0;
        }
        block = m_open;
        m_openUsed = offset + bytes;
    }
    char *target = m_blocks[block].get() + offset;
    if (wide)
        std::memcpy(target, text.data(), bytes);
    else
        std::transform(text.begin(), text.end(), target, [](QChar c) { return char(c.unicode()); });
    return Line{quint32(block), quint32(offset), qint32(text.size()), 0, 0, wide};
}

QString ResultRows::text(const Line &line, qsizetype length) const
{
    const char *data = m_blocks[line.block].get() + line.offset;
    if (line.wide)
        return QString(reinterpret_cast<const QChar *>(data), length);
    return QString::fromLatin1(data, length);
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

QString ResultRows::rowText(qsizetype row, qsizetype maxLineLength) const
{
    const Row &r = m_rows[size_t(row)];
    const Line &line = m_lines[size_t(r.line)];
    const bool cut = maxLineLength >= 0 && line.length > maxLineLength;
    qsizetype kept = cut ? maxLineLength : line.length;
    QString lineText = text(line, kept);
    if (cut && kept > 0 && lineText.back().isHighSurrogate())
        lineText.chop(1); // never split a surrogate pair

    QString result;
    result.reserve(16 + lineText.size() + 1);
    result += format00000(qint64(line.selY) + 1);
    result += QLatin1Char('/');
    result += format00000(r.selX);
    result += QLatin1String(" |");
    result += lineText;
    if (cut)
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
