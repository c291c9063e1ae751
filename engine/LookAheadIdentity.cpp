#include "LookAheadIdentity.h"

#include "NativePath.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace {

constexpr qint64 nsPerSecond = 1000000000;

#ifdef Q_OS_WIN
// FILETIME counts 100 ns from 1601; these count nanoseconds from 1970, as on POSIX.
qint64 nanoseconds(quint64 fileTime)
{
    constexpr quint64 from1601To1970 = 116444736000000000ULL;
    return (qint64(fileTime) - qint64(from1601To1970)) * 100;
}

qint64 nanoseconds(const FILETIME &t)
{
    return nanoseconds((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

qint64 realTimeNs()
{
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    return nanoseconds(now);
}

// The system stamps file times from its clock tick (about 15.6 ms unless a program asked
// for a finer one): two changes within one tick can leave the same times behind.
qint64 timeGrainNs()
{
    static const qint64 grain = [] {
        DWORD adjustment = 0;
        DWORD increment = 0;
        BOOL disabled = TRUE;
        if (!::GetSystemTimeAdjustment(&adjustment, &increment, &disabled) || increment == 0)
            return qint64(16000000);
        return std::max<qint64>(qint64(increment) * 100, 1000000);
    }();
    return grain;
}

// An open handle on the entry itself (a link, junction or other reparse point not followed)
// or on what it leads to; folders open too. It asks for no access to the content, with full
// sharing, so that no program's open file stops the look, and the look stops no program.
HANDLE openEntry(const QString &path, bool followLinks)
{
    const QString native = NativePath::toWin32Long(path);
    return ::CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}
#else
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
    id.m_takenNs = realTimeNs(); // before the look, so that a change after it shows
#ifdef Q_OS_WIN
    HANDLE entry = openEntry(path, false);
    if (entry == INVALID_HANDLE_VALUE)
        return id;
    const bool taken = id.takeFrom(entry);
    ::CloseHandle(entry);
    if (followLinks && taken && (id.m_mode & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // What the link leads to, or nothing when it leads nowhere.
        id.m_exists = false;
        id.m_viaLink = true;
        entry = openEntry(path, true);
        if (entry != INVALID_HANDLE_VALUE) {
            id.takeFrom(entry);
            ::CloseHandle(entry);
        }
    }
#else
    const QByteArray native = NativePath::toNative(path);
    struct stat st;
    bool found = ::lstat(native.constData(), &st) == 0;
    if (followLinks && (!found || S_ISLNK(st.st_mode))) {
        id.m_viaLink = true; // a link, or a path too long for lstat
        found = NativePath::stat(native, st) == 0;
    }
    if (found)
        id.takeFrom(st); // else gone (or, not followed, too deep to name: then taken as it was)
#endif
    return id;
}

LookAheadIdentity LookAheadIdentity::ofOpened(RegularFile::Handle file)
{
    LookAheadIdentity id;
    id.m_takenNs = realTimeNs();
#ifdef Q_OS_WIN
    id.takeFrom(file);
#else
    struct stat st;
    if (::fstat(file, &st) == 0)
        id.takeFrom(st);
#endif
    return id;
}

#ifdef Q_OS_WIN
bool LookAheadIdentity::takeFrom(void *handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    FILE_BASIC_INFO times;
    // The change time moves with the attributes and names too, as a status change time does.
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        times.ChangeTime.QuadPart = 0;
    m_exists = true;
    m_links = info.nNumberOfLinks;
    m_device = info.dwVolumeSerialNumber;
    m_inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    m_mode = quint32(info.dwFileAttributes);
    m_size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    m_modifiedNs = nanoseconds(info.ftLastWriteTime);
    m_changedNs = times.ChangeTime.QuadPart ? nanoseconds(quint64(times.ChangeTime.QuadPart)) : 0;
    return true;
}
#else
void LookAheadIdentity::takeFrom(const struct stat &st)
{
    m_exists = true;
    m_links = quint64(st.st_nlink);
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    m_mode = quint32(st.st_mode);
    m_size = qint64(st.st_size);
    m_modifiedNs = nanoseconds(st.st_mtim);
    m_changedNs = nanoseconds(st.st_ctim);
}
#endif

bool LookAheadIdentity::plainFile() const
{
#ifdef Q_OS_WIN
    constexpr DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return m_exists && !m_viaLink && m_links == 1 && !(m_mode & notPlain);
#else
    return m_exists && !m_viaLink && m_links == 1 && S_ISREG(m_mode);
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
    const bool wholeSeconds = m_modifiedNs % nsPerSecond == 0 && m_changedNs % nsPerSecond == 0;
    const qint64 grain = wholeSeconds ? 2 * nsPerSecond : timeGrainNs();
    return std::max(m_modifiedNs, m_changedNs) <= m_takenNs - grain;
}
