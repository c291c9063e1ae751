#include "TextFileIo.h"

#include <QCoreApplication>

#include <limits>

namespace TextFileIo {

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
