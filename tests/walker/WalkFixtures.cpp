/*
 * Builds and removes file trees for tests through POSIX calls on byte names, and counts the
 * process's open descriptors, so that a test can compare the count before and after its work.
 */
#include "WalkFixtures.h"

#include <QFile>
#include <QProcess>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WalkFixtures {

bool writeNative(const QByteArray &native, const QByteArray &bytes)
{
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // close stands first so that it runs even after a failed or short write, both of which give
    // false.
    return ::close(fd) == 0 && ok;
}

QByteArray makeChain(const QString &root, int depth, const QByteArray &name, const QByteArray &leaf,
                     const QByteArray &bytes)
{
    QByteArray path = QFile::encodeName(root);
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only the current folder's descriptor is held, and a failed step leaves -1, which ends the
    // loop. path is merely text built alongside: it may grow too long for open to accept.
    for (int k = 0; k < depth && fd >= 0; ++k) {
        const int child = ::mkdirat(fd, name.constData(), 0755) == 0
            ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(fd);
        fd = child;
        path += '/' + name;
    }
    if (fd < 0)
        return QByteArray();
    const int file = ::openat(fd, leaf.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    if (file >= 0)
        ::close(file);
    ::close(fd);
    return ok ? path : QByteArray();
}

bool removeTree(const QString &path)
{
    // QDir cannot remove what lies beyond the path limit; rm can.
    return QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}) == 0;
}

int openDescriptors()
{
    // The count includes the descriptor the iteration itself opens on the folder, the same one
    // extra in each call.
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace WalkFixtures
