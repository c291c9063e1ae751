#pragma once

#include <QAnyStringView>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

// The result rows of one search window, held compactly: a row keeps its column and the
// index of its line; hits on one line share that line's one stored copy, and rows of one
// file share the file's path. Line texts are packed into large blocks, one byte a
// character when every character fits in Latin-1, else two. The formatted row text is
// built when it is asked for.
class ResultRows
{
public:
    ResultRows();
    ~ResultRows();
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    // Appends one occurrence: 0-based line index, 1-based column, the line's text, the path,
    // and the UTF-16 units the occurrence spans (0: not told).
    void append(int vlngSelY, int vlngSelX, const QString &vstrHitLine, const QString &vstrPath, int hitLength = 0);
    void clear();

    qsizetype count() const { return qsizetype(m_rows.size()); }
    // "00012/00005 |text": line number (1-based) and column, at least five digits each.
    QString rowText(qsizetype row) const;
    // The same for drawing: a line longer than maxLineLength is cut to that many characters
    // around its occurrence, each cut end marked by an ellipsis. hitIndex (when given) is
    // where the occurrence begins in the returned text, lineStart where the line text does,
    // hitEnd where the occurrence ends (at most where the line text kept ends).
    QString rowText(qsizetype row, qsizetype maxLineLength, qsizetype *hitIndex = nullptr,
                    qsizetype *lineStart = nullptr, qsizetype *hitEnd = nullptr) const;
    const QString &path(qsizetype row) const;
    int hitLength(qsizetype row) const { return m_rows[size_t(row)].length; }
    QString lineText(qsizetype row) const;
    // A row as stored, for writing many rows out without copying: the line text is a view of
    // the stored line (Latin-1 or UTF-16), valid until the rows change; rows with the same line
    // (or path) index share that line text (or path).
    struct Parts
    {
        qint64 lineNumber; // 1-based
        int column;        // 1-based
        QAnyStringView lineText;
        qsizetype line;
        qsizetype path;
    };
    Parts parts(qsizetype row) const;
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    qsizetype pathCount() const { return qsizetype(m_paths.size()); }

    // "00000": decimal, padded with leading zeros to five digits; longer numbers keep all digits.
    static QString format00000(qint64 value);

private:
    struct Line
    {
        quint32 block;
        quint32 offset;
        qint32 length; // characters
        qint32 selY;
        qint32 path;
        bool wide; // stored as UTF-16
    };
    struct Row
    {
        qint32 line;
        qint32 selX;
        qint32 length;
    };

    int lineIndex(int selY, const QString &text, int path);
    int pathIndex(const QString &path);
    // Copies the text into the blocks and notes its place in line.
    void store(QStringView text, Line &line);
    // Room for bytes in the blocks (two-byte aligned when wide), with its place.
    char *allocate(size_t bytes, bool wide, quint32 &block, quint32 &offset);
    // Returns the room of the last allocate().
    void giveBack(quint32 block, quint32 offset);
    // length characters of the line from its start, as a string.
    QString text(const Line &line, qsizetype length) const;
    QString text(const Line &line, qsizetype from, qsizetype length) const;

    std::deque<Row> m_rows;
    std::deque<Line> m_lines;
    std::deque<QString> m_paths;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    // The block that short lines are appended to, and its bytes in use.
    size_t m_open = 0;
    bool m_hasOpen = false;
    size_t m_openUsed = 0;
    // The last path and line stored, which the next row most likely shares.
    struct Last
    {
        int path = -1;
        const QChar *pathData = nullptr;
        int line = -1;
        int linePath = -1;
        int selY = 0;
        QString lineText;
    } m_last;
};
