#pragma once

#include <QByteArray>
#include <QString>

// File-system helpers of the fault tests: fixtures made with plain POSIX calls, so that they
// do not depend on the code under test.
namespace FaultFiles {

bool putFile(const QString &path, const QByteArray &bytes);
// The file's bytes, or "<unreadable>" when it cannot be read.
QByteArray contentOf(const QString &path);
// Creates depth nested folders named `name` under root (relative steps, so the path may
// grow far beyond PATH_MAX) and a file `leaf` with bytes in every folder whose path still
// fits in PATH_MAX. Returns how many folders the walk can reach by path.
int makeDeepTree(const QString &root, int depth, const QByteArray &name, const QByteArray &leafBytes);
// Removes a tree of any depth (QDir::removeRecursively stops at PATH_MAX).
bool removeTree(const QString &path);
// The process's peak resident memory since the last resetPeakRss (or its start), in MiB.
qint64 peakRssMiB();
void resetPeakRss();
// The names of a folder's entries (no "." and ".."), as the file system holds them.
QList<QByteArray> entryNames(const QString &folder);

} // namespace FaultFiles
