#pragma once

#include <QString>
#include <QtGlobal>

// What tells that a file was changed on disk since it was looked at: which file the name
// leads to (device and inode), its size and its modification time. A stamp of a file that
// cannot be looked at (gone, no access) is empty.
class FileStamp
{
public:
    FileStamp() = default;
    static FileStamp of(const QString &path);

    bool isEmpty() const { return !m_valid; }
    bool operator==(const FileStamp &other) const = default;

private:
    bool m_valid = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_modified = 0;
};
