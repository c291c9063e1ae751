/*
 * Bind-mounts a folder onto itself, then turns that mount read-only; the destructor detaches it,
 * even while files in it are open.
 */
#include "ReadOnlyMount.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

ReadOnlyMount::ReadOnlyMount(const QString &folder)
    : m_folder(folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m_why = QStringLiteral("cannot bind-mount (%1); needs root with CAP_SYS_ADMIN")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Set before the remount, so the destructor still undoes the bind when the second step fails.
    m_bound = true;
    // Linux ignores MS_RDONLY on the first bind call.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        m_why = QStringLiteral("cannot remount read-only (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_readOnly = true;
}

ReadOnlyMount::~ReadOnlyMount()
{
    if (m_bound)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}
