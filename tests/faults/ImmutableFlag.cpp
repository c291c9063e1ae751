/*
 * Sets the immutable attribute in the constructor and clears it in the destructor, but only if
 * setting succeeded. Both go through setFlag, which leaves the reason for a failure in m_why.
 */
#include "ImmutableFlag.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

ImmutableFlag::ImmutableFlag(const QString &path)
    : m_path(path)
{
    m_set = setFlag(true);
}

ImmutableFlag::~ImmutableFlag()
{
    if (m_set)
        setFlag(false);
}

bool ImmutableFlag::setFlag(bool on)
{
    // Read access is enough for the ioctls, and an immutable file refuses a writing open, which
    // would prevent clearing. O_NONBLOCK keeps the open from waiting on a FIFO.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_why = QStringLiteral("cannot open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Starts from the flags just read, so the file's other attributes are kept.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done)
        m_why = QStringLiteral("the file system or the user cannot set the immutable attribute (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return done;
}
