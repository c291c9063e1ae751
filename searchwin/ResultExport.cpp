/*
 * Turns stored result rows into clipboard text or into a file. An export picks a format, lets the
 * encoder append row after row to a byte buffer, and passes the buffer to a QSaveFile whenever it
 * is large enough. A failed write returns before commit(), which is what leaves the destination
 * untouched.
 */
#include "ResultExport.h"

#include "ResultRows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <string>
#include <type_traits>

namespace ResultExport {

namespace {

// Bytes gathered before they go to the file: few writes, and little memory for any count of rows.
constexpr size_t chunkBytes = size_t(1) << 20;

void appendTo(QString &text, QAnyStringView view)
{
    // The visitor gets the view in the encoding it holds: UTF-8 is converted to a QString first,
    // the others are appended directly.
    view.visit([&text](auto part) {
        if constexpr (std::is_same_v<decltype(part), QUtf8StringView>)
            text += part.toString();
        else
            text += part;
    });
}

// A short count is no error to QIODevice: the rest is written again until the device refuses.
bool writeAll(QSaveFile &file, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.data() + done, qint64(bytes.size() - done));
        // Zero counts as refusal too, or the loop would never end on a device that takes nothing.
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

Outcome failureOf(const QSaveFile &file)
{
    if (file.error() != QFileDevice::NoError)
        return Outcome{file.error(), file.errorString()};
    // A write can stop without the file having set an error. Returning NoError then would make
    // ok() true for a failed export.
    return Outcome{QFileDevice::WriteError,
                   QCoreApplication::translate("ResultExport", "The file took no more bytes.")};
}

} // namespace

QString copyText(const ResultRows &rows, QList<qsizetype> rowIndexes)
{
    // Sorting also brings duplicates together, which std::unique needs: 5, 2, 5 becomes 2, 5. The
    // list is a by-value copy, so the caller's order stays.
    std::sort(rowIndexes.begin(), rowIndexes.end());
    rowIndexes.erase(std::unique(rowIndexes.begin(), rowIndexes.end()), rowIndexes.end());
    QString text;
    for (const qsizetype row : rowIndexes) {
        // After the first row the text holds at least its colons, so "not empty" means "not the
        // first row" and no newline trails.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        const ResultRows::Parts parts = rows.parts(row);
        text += rows.path(row);
        text += QLatin1Char(':');
        text += QString::number(parts.lineNumber);
        text += QLatin1Char(':');
        text += QString::number(parts.column);
        text += QLatin1Char(':');
        appendTo(text, parts.lineText);
    }
    return text;
}

QString copyPath(const ResultRows &rows, qsizetype row)
{
    return rows.path(row);
}

ResultFormat formatForFile(const QString &fileName)
{
    // The suffix is what follows the last dot: "a.CSV" gives Csv, "a.csv.txt" gives Text.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return ResultFormat::Csv;
    if (suffix.compare(QLatin1String("jsonl"), Qt::CaseInsensitive) == 0)
        return ResultFormat::JsonLines;
    return ResultFormat::Text;
}

Outcome exportToFile(const ResultRows &rows, const QString &fileName)
{
    return exportToFile(rows, fileName, formatForFile(fileName));
}

Outcome exportToFile(const ResultRows &rows, const QString &fileName, ResultFormat format)
{
    // QSaveFile writes beside the file and renames over it at commit; when it is not committed
    // its destructor removes what it wrote.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failureOf(file);
    ResultRowEncoder encoder(format);
    std::string bytes;
    // A flush follows as soon as a chunk is full, so the buffer grows beyond this reserve only for
    // a single row of more than about 1 MiB.
    bytes.reserve(chunkBytes * 2);
    const QByteArrayView header = encoder.header();
    bytes.append(header.data(), size_t(header.size()));
    for (qsizetype row = 0, count = rows.count(); row < count; ++row) {
        encoder.append(rows, row, bytes);
        if (bytes.size() >= chunkBytes) {
            if (!writeAll(file, bytes))
                return failureOf(file);
            bytes.clear();
        }
    }
    // Writes the rest below one chunk, or just the header when there are no rows; commit() runs
    // only if that succeeded.
    if (!writeAll(file, bytes) || !file.commit())
        return failureOf(file);
    return {};
}

} // namespace ResultExport
