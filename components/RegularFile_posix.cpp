/*
 * Opens a file in steps that each may end in a Failure: the path is encoded, optionally checked by
 * stat, opened, and its descriptor checked by fstat. On success the caller owns the descriptor and
 * must pass it to close; readFully works on it in between without moving its file position.
 */
#include "RegularFile.h"

#include "NativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Failure failureOf(int error)
{
    switch (error) {
    case ENOENT:
    // A file used as a folder, as in "a.txt/b", counts as missing too.
    case ENOTDIR:
        return Failure::Missing;
    case EACCES:
    case EPERM:
        return Failure::Denied;
    default:
        return Failure::Other;
    }
}

} // namespace

Opened openForReading(const QString &path, Look look)
{
    Opened opened;
    const QByteArray native = NativePath::toNative(path);
    if (native.isEmpty()) {
        opened.failure = Failure::Missing;
        return opened;
    }
    struct stat st;
    if (look == Look::PathFirst) {
        if (NativePath::stat(native, st) != 0) {
            opened.failure = failureOf(errno);
            return opened;
        }
        if (!S_ISREG(st.st_mode)) {
            opened.failure = Failure::NotRegular;
            return opened;
        }
    }
    // O_NONBLOCK: opening a FIFO (put in place of a file) would otherwise wait for a writer;
    // reads of a regular file are not affected by it.
    const int fd = NativePath::open(native, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        opened.failure = failureOf(errno);
        return opened;
    }
    if (::fstat(fd, &st) != 0) {
        // The error is read before the descriptor is closed, since close may overwrite errno.
        opened.failure = failureOf(errno);
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        opened.failure = Failure::NotRegular;
        ::close(fd);
        return opened;
    }
    opened.handle = fd;
    opened.size = qint64(st.st_size);
    opened.failure = Failure::None;
    return opened;
}

void close(Handle file)
{
    ::close(file);
}

qint64 readFully(Handle file, char *to, qint64 n, qint64 endHint, qint64 offset)
{
    qint64 filled = 0;
    while (filled < n) {
        // A short read continues where it stopped: if 4 of 10 bytes arrive from offset 100, the
        // next pass asks for 6 from offset 104.
        const ssize_t r = ::pread(file, to + filled, size_t(n - filled), off_t(offset + filled));
        if (r < 0) {
            if (errno == EINTR)
                continue; // a signal, not the file: read again
            // Bytes from earlier passes are not reported; the result is -1 even if to is partly
            // filled.
            return -1;
        }
        if (r == 0)
            break;
        filled += r;
        if (filled == endHint)
            break;
    }
    return filled;
}

} // namespace RegularFile
