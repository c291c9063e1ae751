/*
 * Reads at an offset with pread, which leaves the descriptor's file position alone, until n bytes,
 * the end or the hint is reached.
 */
#include "FileReading.h"

#include "NativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReading {

qint64 readFully(Handle file, char *to, qint64 n, qint64 endHint, qint64 offset)
{
    qint64 filled = 0;
    while (filled < n) {
        const ssize_t r = ::pread(file, to + filled, size_t(n - filled), off_t(offset + filled));
        if (r < 0) {
            if (errno == EINTR)
                continue; // a signal, not the file: read again
            // Bytes already read in this call are not reported.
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

} // namespace FileReading
