#include "FileStamp.h"

#include "NativePath.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (NativePath::stat(NativePath::toNative(path), st) != 0)
        return stamp;
    stamp.m_device = quint64(st.st_dev);
    stamp.m_inode = quint64(st.st_ino);
    stamp.m_size = qint64(st.st_size);
    stamp.m_modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.m_size = info.size();
    stamp.m_modified = info.lastModified().toMSecsSinceEpoch();
#endif
    stamp.m_valid = true;
    return stamp;
}
