/*
 * Builds a stamp by asking the system about the file a path leads to, through stat on Unix and
 * through an opened handle on Windows. Each failed step returns the still empty stamp, and the
 * validity flag goes up last.
 */
#include "FileStamp.h"

#include "NativePath.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <qt_windows.h>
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
    // Whole seconds scaled to nanoseconds plus the rest, so two writes within one second can still
    // differ.
    stamp.m_modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
    // Opened with every sharing, so a file another program holds open is still looked at.
    const HANDLE file = CreateFileW(NativePath::toWin32Long(path).toStdWString().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return stamp;
    // Windows hands out 64-bit values as two halves: high 1 and low 5 join to 4294967301. Widening
    // before the shift keeps the high half.
    const auto join = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
    stamp.m_device = info.dwVolumeSerialNumber;
    stamp.m_inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.m_size = qint64(join(info.nFileSizeHigh, info.nFileSizeLow));
    stamp.m_modified = qint64(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
#endif
    stamp.m_valid = true;
    return stamp;
}
