/*
 * Mounts a size-limited tmpfs over a folder, hiding its contents until the destructor detaches the
 * mount.
 */
#include "TmpfsMount.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

TmpfsMount::TmpfsMount(const QString &mountPoint, qint64 sizeBytes)
    : m_point(mountPoint)
{
    // For 65536 bytes this gives "size=65536,mode=0755"; only the owner may create entries in the
    // new root.
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        == 0) {
        m_mounted = true;
    } else {
        m_why = QStringLiteral("cannot mount a tmpfs (%1); needs root with CAP_SYS_ADMIN")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

TmpfsMount::~TmpfsMount()
{
    // Without this test, a failed mount could detach another one already there.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_point).constData(), MNT_DETACH);
}
