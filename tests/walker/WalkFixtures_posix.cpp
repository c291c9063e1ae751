/*
 * The POSIX side of the fixtures: names are turned into bytes by NativePath and handed to system
 * calls, and the chain's path is turned back at the end. Failures come back as false or an empty
 * string, never as an exception from these calls, so the tests must check them.
 */
#include "WalkFixtures.h"

#include "NativePath.h"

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
    return ::close(fd) == 0 && ok;
}

QString native(const QString &path)
{
    // The separator is already '/', so nothing needs turning.
    return path;
}

int deepLevels()
{
    // With one-letter names this gives 20000 characters, against a PATH_MAX of 4096 on Linux.
    return 10000;
}

QString makeChain(const QString &root, int depth, const QString &name, const QString &leaf, const QByteArray &bytes)
{
    // Each level made and opened relative to the one above: no path limit on the way down.
    const QByteArray nativeName = NativePath::toNative(name);
    QByteArray path = NativePath::toNative(root);
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The parent is closed as soon as its child is open, so the depth costs no descriptors. With
    // depth 0 the leaf lands in root itself.
    for (int k = 0; k < depth && fd >= 0; ++k) {
        const int child = ::mkdirat(fd, nativeName.constData(), 0755) == 0
            ? ::openat(fd, nativeName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(fd);
        fd = child;
        path += '/' + nativeName;
    }
    if (fd < 0)
        return QString();
    const int file = ::openat(fd, NativePath::toNative(leaf).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    if (file >= 0)
        ::close(file);
    ::close(fd);
    return ok ? NativePath::fromNative(path) : QString();
}

bool removeTree(const QString &path)
{
    // QDir cannot remove what lies beyond the path limit; rm can.
    return QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}) == 0;
}

int openHandles()
{
    // The iterator's own descriptor is counted too; it cancels out when two counts are compared.
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

bool makeLink(const QString &link, const QString &target, bool)
{
    // The target is stored as text and not looked up, so a dangling link can be made, and a POSIX
    // link does not record whether it leads to a folder. An existing link path makes it fail.
    return ::symlink(NativePath::toNative(target).constData(), NativePath::toNative(link).constData()) == 0;
}

} // namespace WalkFixtures
