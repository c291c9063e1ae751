#pragma once

#include <QByteArray>
#include <QString>

// File-system helpers of the fault tests: fixtures made with the platform's plain calls, so that
// they do not depend on the code under test.
namespace FaultFiles {

bool putFile(const QString &path, const QByteArray &bytes);
// The file's bytes, or "<unreadable>" when it cannot be read.
QByteArray contentOf(const QString &path);
// Creates depth nested folders named `name` under root (relative steps on POSIX, extended-length
// paths on Windows, so the path may grow far beyond PATH_MAX or MAX_PATH) and a file `leaf`
// with bytes in every folder whose path the walk can still reach: below PATH_MAX on POSIX,
// below the 32767 units of an extended-length path on Windows. Returns how many such folders.
int makeDeepTree(const QString &root, int depth, const QByteArray &name, const QByteArray &leafBytes);
// Removes a tree of any depth (QDir::removeRecursively stops at PATH_MAX).
bool removeTree(const QString &path);
// The process's peak resident memory since the last resetPeakRss (or its start), in MiB. On
// Windows, which keeps no resettable peak, a sampler started by resetPeakRss watches the
// working set between peaks above the process's earlier ones.
qint64 peakRssMiB();
void resetPeakRss();
// The names of a folder's entries (no "." and ".."), as the file system holds them.
QList<QByteArray> entryNames(const QString &folder);

#ifdef Q_OS_WIN
// Holds a file open as another program would, sharing with other opens only what share allows
// (FILE_SHARE_* bits; 0 lets no other open succeed) until the object ends.
class HeldOpen
{
public:
    HeldOpen(const QString &path, unsigned long share);
    ~HeldOpen();
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;
    bool ok() const;

private:
    void *m_handle;
};

// What the system tells about a file (links followed): which file it is, its names, attributes.
struct Identity
{
    quint64 volume = 0;
    quint64 index = 0;
    quint32 links = 0;
    quint32 attributes = 0;
};
bool identityOf(const QString &path, Identity &identity);
bool setAttributes(const QString &path, quint32 attributes);
// A symbolic link at link to target (a file); false where the system does not let the user make
// one (under Wine the link is made on the Unix side, as CreateSymbolicLinkW makes none there).
bool makeSymlink(const QString &target, const QString &link);
// The name leads to a file of another name: a reparse point, or under Wine a Unix link.
bool isSymlink(const QString &path);
bool makeHardLink(const QString &existing, const QString &link);
#endif

} // namespace FaultFiles
