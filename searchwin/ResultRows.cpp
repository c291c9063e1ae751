#include "ResultRows.h"

#include <cstdlib>

namespace {

// A line text that holds much more memory than its characters need (a piece of a larger
// buffer) is copied, so a kept row never pins a whole file's text.
QString compact(const QString &text)
{
    if (text.capacity() > 2 * text.size() + 64)
        return QString(text.constData(), text.size());
    return text;
}

} // namespace

void ResultRows::append(int vlngSelY, int vlngSelX, const QString &vstrHitLine, const QString &vstrPath)
{
    const int path = pathIndex(vstrPath);
    m_rows.push_back(Row{lineIndex(vlngSelY, vstrHitLine, path), vlngSelX});
}

void ResultRows::clear()
{
    m_rows = {};
    m_lines = {};
    m_paths = {};
}

int ResultRows::pathIndex(const QString &path)
{
    // Rows arrive in walk order: all hits of a file follow each other.
    if (!m_paths.empty() && (m_paths.back().constData() == path.constData() || m_paths.back() == path))
        return int(m_paths.size()) - 1;
    m_paths.push_back(path);
    return int(m_paths.size()) - 1;
}

int ResultRows::lineIndex(int selY, const QString &text, int path)
{
    // The same line of the same file, reported again for its next hit: share its text. The
    // strings are not compared, a very long line with many hits would make that quadratic.
    if (!m_lines.empty()) {
        const Line &last = m_lines.back();
        if (last.path == path && last.selY == selY && last.text.size() == text.size())
            return int(m_lines.size()) - 1;
    }
    m_lines.push_back(Line{compact(text), selY, path});
    return int(m_lines.size()) - 1;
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
    const bool cut = maxLineLength >= 0 && line.text.size() > maxLineLength;
    qsizetype kept = cut ? maxLineLength : line.text.size();
    if (cut && kept > 0 && line.text.at(kept - 1).isHighSurrogate())
        --kept; // never split a surrogate pair
    QString text;
    text.reserve(16 + kept + 1);
    text += format00000(qint64(line.selY) + 1);
    text += QLatin1Char('/');
    text += format00000(r.selX);
    text += QLatin1String(" |");
    if (cut) {
        text += QStringView(line.text).left(kept);
        text += QChar(0x2026);
    } else {
        text += line.text;
    }
    return text;
}

const QString &ResultRows::path(qsizetype row) const
{
    return m_paths[size_t(m_lines[size_t(m_rows[size_t(row)].line)].path)];
}

const QString &ResultRows::lineText(qsizetype row) const
{
    return m_lines[size_t(m_rows[size_t(row)].line)].text;
}
