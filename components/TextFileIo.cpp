#include "TextFileIo.h"
#include "TextFileIo_p.h"

#include <QCoreApplication>

#include <limits>
#include <new>

namespace TextFileIo {

namespace detail {

ReadResult readBounded(qint64 size, qint64 maxBytes, QByteArray &bytes, const ReadAt &readAt)
{
    bytes.clear();
    if (size > maxBytes)
        return ReadResult::TooLarge;
    // Reading past maxBytes tells a file that grew, or that tells no size (/proc). The reads
    // stay whole pages: some /proc files refuse a count that is not a multiple of 8.
    const qint64 cap = maxBytes < std::numeric_limits<qint64>::max() - 8192
        ? (maxBytes / 4096 + 1) * 4096
        : maxBytes;
    try {
        // The size is a hint only: the file may grow or shrink while it is read.
        bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(size + 1, 4096), cap)));
        qsizetype filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (filled >= cap)
                    break;
                bytes.resize(qsizetype(qMin<qint64>(qint64(bytes.size()) * 2, cap)));
            }
            const qint64 n = readAt(bytes.data() + filled, bytes.size() - filled, filled);
            if (n < 0) {
                bytes.clear();
                return ReadResult::Failed;
            }
            if (n == 0)
                break;
            filled += qsizetype(n);
        }
        if (filled > maxBytes) {
            bytes = QByteArray();
            return ReadResult::TooLarge;
        }
        bytes.truncate(filled);
        bytes.squeeze();
    } catch (const std::bad_alloc &) {
        bytes = QByteArray();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

} // namespace detail

bool readRegularFile(const QString &path, QByteArray &bytes)
{
    return readRegularFile(path, bytes, std::numeric_limits<qint64>::max()) == ReadResult::Read;
}

QString describe(WriteError error)
{
    switch (error) {
    case WriteError::None:
        return QString();
    case WriteError::ReadOnlyFile:
        return QCoreApplication::translate("TextFileIo", "The file is read-only.");
    case WriteError::ReadOnlyFolder:
        return QCoreApplication::translate("TextFileIo", "Its folder is read-only.");
    case WriteError::DiskFull:
        return QCoreApplication::translate("TextFileIo", "The disk is full.");
    case WriteError::Gone:
        return QCoreApplication::translate("TextFileIo", "The file or its folder is gone.");
    case WriteError::NotRegularFile:
        return QCoreApplication::translate("TextFileIo", "It is not a regular file.");
    case WriteError::InUse:
        return QCoreApplication::translate("TextFileIo", "Another program is using the file.");
    case WriteError::Other:
        break;
    }
    return QCoreApplication::translate("TextFileIo", "It could not be written.");
}

} // namespace TextFileIo
