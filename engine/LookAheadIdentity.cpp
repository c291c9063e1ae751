#include "LookAheadIdentity.h"

#include "NativePath.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <time.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

namespace {

constexpr qint64 nsPerSecond = 1000000000;

#ifdef Q_OS_UNIX
qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * nsPerSecond + t.tv_nsec;
}

qint64 realTimeNs()
{
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

// File times come from the kernel's coarse clock (Linux: a tick): two changes within one of
// its ticks can leave the same times behind.
qint64 timeGrainNs()
{
#ifdef CLOCK_REALTIME_COARSE
    static const qint64 grain = [] {
        struct timespec t;
        if (::clock_getres(CLOCK_REALTIME_COARSE, &t) != 0)
            return qint64(10000000);
        return std::max<qint64>(nanoseconds(t), 1000000);
    }();
    return grain;
#else
    return 10000000;
#endif
}
#endif

} // namespace

LookAheadIdentity LookAheadIdentity::of(const QString &path, bool followLinks)
{
    LookAheadIdentity id;
#ifdef Q_OS_UNIX
    id.m_takenNs = realTimeNs(); // before the look, so that a change after it shows
    const QByteArray native = NativePath::toNative(path);
    struct stat st;
    bool found = ::lstat(native.constData(), &st) == 0;
    if (followLinks && (!found || S_ISLNK(st.st_mode))) {
        id.m_viaLink = true; // a link, or a path too long for lstat
        found = NativePath::stat(native, st) == 0;
    }
    if (!found)
        return id; // gone (or, not followed, too deep to name: then it is taken as it was)
    id.m_exists = true;
    id.m_links = quint64(st.st_nlink);
    id.m_device = quint64(st.st_dev);
    id.m_inode = quint64(st.st_ino);
    id.m_mode = quint32(st.st_mode);
    id.m_size = qint64(st.st_size);
    id.m_modifiedNs = nanoseconds(st.st_mtim);
    id.m_changedNs = nanoseconds(st.st_ctim);
#else
    id.m_takenNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    QFileInfo info(path);
    if (!followLinks && info.isSymLink())
        return id; // as good as missing: it is not entered
    if (!info.exists())
        return id;
    id.m_exists = true;
    id.m_mode = info.isDir() ? 1 : info.isFile() ? 2 : 3;
    id.m_size = info.size();
    id.m_modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    id.m_changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return id;
}

bool LookAheadIdentity::plainFile() const
{
#ifdef Q_OS_UNIX
    return m_exists && !m_viaLink && m_links == 1 && S_ISREG(m_mode);
#else
    return false;
#endif
}

bool LookAheadIdentity::stillHolds(const LookAheadIdentity &now) const
{
    if (!m_exists || !now.m_exists)
        return m_exists == now.m_exists;
    if (m_device != now.m_device || m_inode != now.m_inode || m_mode != now.m_mode || m_size != now.m_size
        || m_modifiedNs != now.m_modifiedNs || m_changedNs != now.m_changedNs)
        return false;
    // Times kept in whole seconds (some file systems keep two) show a change only a second
    // or two later; the finer ones, a tick of the clock later.
#ifdef Q_OS_UNIX
    const bool wholeSeconds = m_modifiedNs % nsPerSecond == 0 && m_changedNs % nsPerSecond == 0;
    const qint64 grain = wholeSeconds ? 2 * nsPerSecond : timeGrainNs();
#else
    const qint64 grain = 2 * nsPerSecond;
#endif
    return std::max(m_modifiedNs, m_changedNs) <= m_takenNs - grain;
}
