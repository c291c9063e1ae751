#pragma once

#include <QString>

// A small tmpfs mounted on a folder for the life of the object (needs CAP_SYS_ADMIN), to
// give a test a file system that fills up. ok() false, with the reason, when it cannot.
class TmpfsMount
{
public:
    TmpfsMount(const QString &mountPoint, qint64 sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    QString m_point;
    bool m_mounted = false;
    QString m_why;
};
