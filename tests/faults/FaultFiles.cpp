/*
 * Writes a whole fixture file and reads it back; a short write counts as failure, so no
 * half-written fixture passes for a good one.
 */
#include "FaultFiles.h"

#include <QFile>

namespace FaultFiles {

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

} // namespace FaultFiles
