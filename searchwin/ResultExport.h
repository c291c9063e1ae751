#pragma once

#include "ResultRowEncoder.h"

#include <QFileDevice>
#include <QList>
#include <QString>

class ResultRows;

// Result rows as text for the clipboard, and written to a file.
namespace ResultExport {

// The rows given by index (any order; each once, in row order) as lines "path:line:column:text"
// joined by "\n", each line text as its row holds it.
QString copyText(const ResultRows &rows, QList<qsizetype> rowIndexes);
QString copyPath(const ResultRows &rows, qsizetype row);

// The format a file name's extension asks for, letter case ignored: .csv, .jsonl, and Text for
// any other name.
ResultFormat formatForFile(const QString &fileName);

struct Outcome
{
    QFileDevice::FileError error = QFileDevice::NoError;
    QString reason; // the system's words for why it failed ("No space left on device")
    bool ok() const { return error == QFileDevice::NoError; }
};

// Writes every row to the file in the format its name asks for (or the one given). The file is
// replaced only once the whole export has been written: when that fails, the file is as it was,
// or not there, and nothing else is left beside it.
Outcome exportToFile(const ResultRows &rows, const QString &fileName);
Outcome exportToFile(const ResultRows &rows, const QString &fileName, ResultFormat format);

} // namespace ResultExport
