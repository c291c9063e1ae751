#pragma once

#include <QString>

#include <deque>
#include <vector>

// The result rows of one search window, held compactly: every row keeps only its column
// and a reference to its line; hits on one line share that line's text, and rows of one
// file share the file's path. The formatted row text is built when it is asked for.
class ResultRows
{
public:
    // Appends one occurrence: 0-based line index, 1-based column, the line's text, the path.
    void append(int vlngSelY, int vlngSelX, const QString &vstrHitLine, const QString &vstrPath);
    void clear();

    qsizetype count() const { return qsizetype(m_rows.size()); }
    // "00012/00005 |text": line number (1-based) and column, at least five digits each.
    QString rowText(qsizetype row) const;
    // The same, with a line longer than maxLineLength cut there and ended by an ellipsis.
    QString rowText(qsizetype row, qsizetype maxLineLength) const;
    const QString &path(qsizetype row) const;
    const QString &lineText(qsizetype row) const;
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    qsizetype pathCount() const { return qsizetype(m_paths.size()); }

    // "00000": decimal, padded with leading zeros to five digits; longer numbers keep all digits.
    static QString format00000(qint64 value);

private:
    struct Line
    {
        QString text;
        int selY;
        int path;
    };
    struct Row
    {
        int line;
        int selX;
    };

    int lineIndex(int selY, const QString &text, int path);
    int pathIndex(const QString &path);

    std::deque<Row> m_rows;
    std::deque<Line> m_lines;
    std::deque<QString> m_paths;
};
