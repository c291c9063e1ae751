#include "TextFileIo.h"

#include "NativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <new>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TextFileIo {

#ifdef Q_OS_UNIX

namespace {

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool mayWrite(const QByteArray &native, const struct stat &st)
{
    if (::access(native.constData(), W_OK) != 0)
        return false;
    return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

ReadResult readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes)
{
    bytes.clear();
    const QByteArray native = NativePath::toNative(path);
    struct stat st;
    // stat before open: opening a FIFO or a device could block or have effects of its own.
    if (native.isEmpty() || NativePath::stat(native, st) != 0 || !S_ISREG(st.st_mode))
        return ReadResult::Failed;
    // O_NONBLOCK in case the path was swapped for a FIFO after the stat; fstat tells.
    const Fd fd(NativePath::open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ReadResult::Failed;
    if (st.st_size > maxBytes)
        return ReadResult::TooLarge;
    // Reading past maxBytes tells a file that grew, or that tells no size (/proc). The reads
    // stay whole pages: some /proc files refuse a count that is not a multiple of 8.
    const qint64 cap = maxBytes < std::numeric_limits<qint64>::max() - 8192
        ? (maxBytes / 4096 + 1) * 4096
        : maxBytes;
    try {
        // The size is a hint only: the file may grow or shrink while it is read.
        bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(qint64(st.st_size) + 1, 4096), cap)));
        qsizetype filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (filled >= cap)
                    break;
                bytes.resize(qsizetype(qMin<qint64>(qint64(bytes.size()) * 2, cap)));
            }
            const ssize_t n = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                bytes.clear();
                return ReadResult::Failed;
            }
            if (n == 0)
                break;
            filled += n;
        }
        if (filled > maxBytes) {
            bytes = QByteArray();
            return ReadResult::TooLarge;
        }
        bytes.truncate(filled);
        bytes.squeeze();
    } catch (const std::bad_alloc &) {
        bytes = QByteArray();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

bool mayWrite(const QString &path)
{
    const QByteArray native = NativePath::toNative(path);
    struct stat st;
    return !native.isEmpty() && NativePath::stat(native, st) == 0 && mayWrite(native, st);
}

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile and QFileInfo name files by the UTF-8 of their path: a name that is not UTF-8
    // would be written as another file, so it is refused and the original stays as it is.
    if (path.isEmpty() || !NativePath::isUtf8(path))
        return false;
    QString target = path;
    struct stat st;
    const bool exists = NativePath::stat(NativePath::toNative(path), st) == 0;
    if (exists) {
        // Write through links to the file they point to, as an editor does.
        target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty() || !S_ISREG(st.st_mode) || !mayWrite(NativePath::toNative(target), st))
            return false;
    } else if (errno != ENOENT || QFileInfo(path).isSymLink()) {
        return false;
    }
    if (!mayWrite(QFileInfo(target).absolutePath()))
        return false;

    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (exists && file.handle() >= 0) {
        // Owner first: changing it may clear the set-id bits that fchmod then restores.
        if (::geteuid() == 0) {
            // Keeping the owner is a courtesy: its failure does not stop the save.
            [[maybe_unused]] const int kept = ::fchown(file.handle(), st.st_uid, st.st_gid);
        }
        ::fchmod(file.handle(), st.st_mode & 07777);
    }
    // QSaveFile buffers, and commit() neither sees a failed flush (disk full) nor checks the
    // fsync: it would rename a short or empty temporary file over the original. So flush and
    // sync here, and give up while the original is still untouched.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

#else

ReadResult readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes)
{
    bytes.clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return ReadResult::Failed;
    if (info.size() > maxBytes)
        return ReadResult::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    try {
        bytes = maxBytes < std::numeric_limits<qint64>::max() ? file.read(maxBytes + 1) : file.readAll();
    } catch (const std::bad_alloc &) {
        bytes = QByteArray();
        return ReadResult::Failed;
    }
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    if (bytes.size() > maxBytes) {
        bytes = QByteArray();
        return ReadResult::TooLarge;
    }
    return ReadResult::Read;
}

bool mayWrite(const QString &path)
{
    return QFileInfo(path).isWritable();
}

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (path.isEmpty() || (info.exists() && (!info.isFile() || !info.isWritable())))
        return false;
    QSaveFile file(info.exists() ? info.canonicalFilePath() : path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() does not see a failed flush: check it before the rename (see above).
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

#endif

bool readRegularFile(const QString &path, QByteArray &bytes)
{
    return readRegularFile(path, bytes, std::numeric_limits<qint64>::max()) == ReadResult::Read;
}

} // namespace TextFileIo
