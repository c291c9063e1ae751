#pragma once

#include <QByteArray>
#include <QString>

// File-system fixtures for the walker's tests: folder chains deeper than the system's path
// limit, links, and (on POSIX) files named by their bytes.
namespace WalkFixtures {

#ifdef Q_OS_UNIX
// Writes bytes to the file at the native path (created or truncated); false on failure.
bool writeNative(const QByteArray &native, const QByteArray &bytes);
#endif

// The path in the platform's own form, as a user types it and the walk reports it (on
// Windows with '\').
QString native(const QString &path);

// Levels of a chain far past the path limit: PATH_MAX on POSIX, MAX_PATH on Windows (where
// every level costs a lookup of the whole path, so fewer do).
int deepLevels();

// Makes depth nested folders named name under root, and at the bottom the file leaf holding
// bytes. The bottom folder's path in the native form (empty on failure).
QString makeChain(const QString &root, int depth, const QString &name, const QString &leaf, const QByteArray &bytes);

// Removes the tree at path, however deep, without following its links; false on failure.
bool removeTree(const QString &path);

// The number of descriptors (Windows: handles) this process holds open.
int openHandles();

// A symbolic link at link to target (relative to the link's folder, or absolute); folder: the
// target is a folder. False when the system made none. Under Wine, which accepts
// CreateSymbolicLinkW but makes nothing, the link is made on the Unix side.
bool makeLink(const QString &link, const QString &target, bool folder);

// Removes the tree at path when it ends: before the QTemporaryDir that holds it, which would
// follow links to folders under Wine (it cannot tell them from folders there).
class RemovedAtEnd
{
public:
    explicit RemovedAtEnd(const QString &path)
        : m_path(path)
    {
    }
    ~RemovedAtEnd() { removeTree(m_path); }
    RemovedAtEnd(const RemovedAtEnd &) = delete;
    RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;

private:
    QString m_path;
};

#ifdef Q_OS_WIN
// A junction at link to the folder target (absolute); false when the system made none.
bool makeJunction(const QString &link, const QString &target);
// True when the tests run under Wine, whose file system is the Unix one underneath.
bool underWine();
#endif

} // namespace WalkFixtures
