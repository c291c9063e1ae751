/*
 * Fills a buffer from a descriptor through repeated reads, at the given offset or, when that is
 * negative, from the descriptor's current position.
 */
#include "FileReading.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>

namespace {

// One read, repeated when a signal interrupts it.
qint64 readOnce(int fd, char *to, qint64 n, qint64 offset)
{
    for (;;) {
        const ssize_t r = offset < 0 ? ::read(fd, to, size_t(n)) : ::pread(fd, to, size_t(n), off_t(offset));
        if (r >= 0 || errno != EINTR)
            return qint64(r);
    }
}

} // namespace

qint64 readFully(int fd, char *to, qint64 n, qint64 endHint, qint64 offset)
{
    qint64 filled = 0;
    while (filled < n) {
        const qint64 r = readOnce(fd, to + filled, n - filled, offset < 0 ? -1 : offset + filled);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        filled += r;
        // Saves the read that would only return 0; a hint of -1 never matches, as filled is
        // positive here.
        if (filled == endHint)
            break;
    }
    return filled;
}
#endif
