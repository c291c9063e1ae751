#pragma once

#ifndef Q_OS_WIN
struct stat;
#endif

#include "RegularFile.h"

#include <QString>
#include <QtGlobal>

// What a file or folder was when the look-ahead began to read it: its kind, inode, size and
// times. At the entry's turn in the walk the replay takes it again; when the two differ, the
// entry changed since it was read ahead (a handler saved it, say), and is read again then.
class LookAheadIdentity
{
public:
    LookAheadIdentity() = default;
    // followLinks: a file is read through a link to it; a folder is never entered through one.
    static LookAheadIdentity of(const QString &path, bool followLinks);
    // The file open at file, as of() gives it for its path when that is no link.
    static LookAheadIdentity ofOpened(RegularFile::Handle file);

    // true when now shows the entry as it was when this was taken, and this was taken late
    // enough after the entry's last change for any later change to show in its times.
    bool stillHolds(const LookAheadIdentity &now) const;
    // A regular file of one name, reached by its own path (not through a link): a watch of its
    // folder sees every change to it made through that path.
    bool plainFile() const;

private:
    // Fills in the entry's fields (m_takenNs is the caller's) from what the system tells.
#ifdef Q_OS_WIN
    bool takeFrom(void *handle); // an open HANDLE; false when it cannot be asked
#else
    void takeFrom(const struct stat &st);
#endif

    bool m_exists = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    quint32 m_mode = 0;
    quint64 m_links = 0;
    bool m_viaLink = false; // followed a link, or could not tell
    qint64 m_size = 0;
    qint64 m_modifiedNs = 0; // nanoseconds since the epoch
    qint64 m_changedNs = 0;  // the status change time, which also moves when a write resets the other
    qint64 m_takenNs = 0;    // when this was taken, by the same clock
};
