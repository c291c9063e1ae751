#pragma once

#include <QByteArray>

#ifdef Q_OS_UNIX

#include <sys/types.h>

#include <vector>

// The folders a walk is inside, from its root down to the deepest, each opened relative to the
// one above it (openat), so that a tree deeper than PATH_MAX is walked like any other.
//
// Descriptors are bounded: only the deepest MaxOpen levels keep theirs. When a level is closed,
// its identity (device, inode) is kept. Leaving the deepest level regains the descriptor of the
// level above, when closed, through ".." of the one being left: one openat however deep the
// tree, and the identity check makes sure it is the very folder that was entered (a folder
// moved meanwhile is found again by its path, else its remaining entries are skipped).
class FolderChain
{
public:
    static constexpr size_t MaxOpen = 64;

    FolderChain() = default;
    ~FolderChain();
    FolderChain(const FolderChain &) = delete;
    FolderChain &operator=(const FolderChain &) = delete;

    // Opens the walk's root, following a link to a folder. false when it cannot be opened.
    bool enterRoot(const QByteArray &native);
    // Opens the folder name inside the deepest level, not following a link (the entry may
    // have been replaced by one since it was listed). false, and nothing changed, on failure.
    bool enter(const QByteArray &name);
    // Drops the deepest level.
    void leave();

    // The deepest level's descriptor, or -1 when it could not be regained.
    int fd() const;
    size_t depth() const { return m_levels.size(); }

private:
    struct Level
    {
        QByteArray name; // the root's whole path for the first level
        int fd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
    };

    bool push(QByteArray name, int fd);
    void regainDeepest(int below);
    int reopenByPath(const Level &level) const;
    static bool sameFolder(int fd, const Level &level);

    std::vector<Level> m_levels;
    size_t m_firstOpen = 0; // levels from here down hold their descriptors
};

#endif
