#include "FileReading.h"

#include "NativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReading {

Handle openForReading(const QString &path, qint64 &size)
{
    // O_NONBLOCK: opening a FIFO put in place of a file would otherwise wait for a writer
    // (reads of a regular file are not affected by it).
    const int fd = NativePath::open(NativePath::toNative(path), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return NoFile;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return NoFile;
    }
    size = qint64(st.st_size);
    return fd;
}

void closeFile(Handle file)
{
    ::close(file);
}

qint64 readFully(Handle file, char *to, qint64 n, qint64 endHint, qint64 offset)
{
    qint64 filled = 0;
    while (filled < n) {
        const ssize_t r = ::pread(file, to + filled, size_t(n - filled), off_t(offset + filled));
        if (r < 0) {
            if (errno == EINTR)
                continue; // a signal, not the file: read again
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
