#pragma once

#include <QString>

#include <string>

// Writes result rows (path TAB "00012/00005 |text") to a file descriptor through one large
// buffer, so that a million rows cost a few hundred write calls, not a million flushes.
class RowWriter
{
public:
    // The rows are written as bytes, with no line-end translation on any platform.
    explicit RowWriter(int fd);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // vlngSelY is 0-based; the row shows it 1-based. The column is written as reported.
    void write(const QString &path, int vlngSelY, int vlngSelX, const QString &line);
    // Writes a row whose text is already formatted.
    void writeFormatted(const QString &path, const QString &rowText);
    void flush();

    static constexpr int StandardOutput = 1;

private:
    void appendUtf8(const QString &text);
    void appendNumber(long long value);

    int Fd;
    std::string Buffer;
    // The UTF-8 form of the last path, reused while the rows stay in one file.
    QString LastPath;
    std::string LastPathUtf8;
};
