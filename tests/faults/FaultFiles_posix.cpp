/*
 * Makes trees deeper than a path can spell by stepping from one folder descriptor to the next, and
 * leaves their removal to rm. Peak memory comes from /proc, where resetPeakRss begins a new
 * measurement that peakRssMiB later reads. Entry names are handled as raw bytes, so one that is
 * not valid text stays intact.
 */
#include "FaultFiles.h"

#include <QFile>
#include <QList>
#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FaultFiles {

int makeDeepTree(const QString &root, int depth, const QByteArray &name, const QByteArray &leafBytes)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype pathLength = QFile::encodeName(root).size();
    int reachable = 0;
    // Each step gives the kernel a single name relative to fd, so the growing path never meets the
    // PATH_MAX limit. A child is opened before its parent is closed, which keeps at most two
    // descriptors open at any depth.
    for (int level = 0; level < depth; ++level) {
        if (::mkdirat(fd, name.constData(), 0755) != 0)
            break;
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
        // Adds the separator and the name: with a root of 20 bytes, a name of 100 and a PATH_MAX
        // of 4096, the 40th folder ends at 4060 and counts, while the 41st ends at 4161 and is
        // made without a leaf.
        pathLength += 1 + name.size();
        // Room for "/leaf" below PATH_MAX: such a folder can be opened and its file read.
        if (pathLength + 6 < PATH_MAX) {
            ++reachable;
            const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (leaf >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(leaf, leafBytes.constData(), size_t(leafBytes.size()));
                ::close(leaf);
            }
        }
    }
    ::close(fd);
    return reachable;
}

bool removeTree(const QString &path)
{
    // GNU rm walks with file descriptors and copes with any depth.
    return QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), path}) == 0;
}

qint64 peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, the unit of VmHWM, hence the same division.
    return qint64(usage.ru_maxrss) / 1024;
}

void resetPeakRss()
{
    // "5" resets the peak resident set size the kernel reports as VmHWM.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QList<QByteArray> entryNames(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace FaultFiles
