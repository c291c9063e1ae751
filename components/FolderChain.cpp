/*
 * Keeps the walk's folders as a stack of levels, where those before m_firstOpen have been closed
 * and hold -1. push() closes the oldest open level once too many are open, and leave() reopens a
 * closed one when it becomes the deepest again. enter() needs the deepest level's descriptor, so
 * it fails after a regain that failed, while leave() still works.
 */
#include "FolderChain.h"

#ifdef Q_OS_UNIX

#include "NativePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FolderChain::~FolderChain()
{
    for (const Level &level : m_levels) {
        if (level.fd >= 0)
            ::close(level.fd);
    }
}

bool FolderChain::enterRoot(const QByteArray &native)
{
    const int fd = NativePath::open(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 && push(native, fd);
}

bool FolderChain::enter(const QByteArray &name)
{
    const int parent = fd();
    if (parent < 0)
        return false;
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 && push(name, fd);
}

bool FolderChain::push(QByteArray name, int fd)
{
    m_levels.push_back({std::move(name), fd});
    // With MaxOpen 64, the 65th level gives 65 - 0 > 64: level 0 is closed and m_firstOpen becomes
    // 1.
    if (m_levels.size() - m_firstOpen > MaxOpen) {
        Level &oldest = m_levels[m_firstOpen++];
        struct stat st;
        // Read before the close, since sameFolder() later compares a reopened folder with these
        // numbers.
        if (::fstat(oldest.fd, &st) == 0) {
            oldest.dev = st.st_dev;
            oldest.ino = st.st_ino;
        }
        ::close(oldest.fd);
        oldest.fd = -1;
    }
    return true;
}

void FolderChain::leave()
{
    if (m_levels.empty())
        return;
    // Stays open until the end, because regainDeepest() opens ".." from it.
    const int left = m_levels.back().fd;
    m_levels.pop_back();
    if (!m_levels.empty() && m_levels.size() <= m_firstOpen) {
        m_firstOpen = m_levels.size() - 1;
        regainDeepest(left);
    }
    if (m_levels.empty())
        m_firstOpen = 0;
    if (left >= 0)
        ::close(left);
}

int FolderChain::fd() const
{
    return m_levels.empty() ? -1 : m_levels.back().fd;
}

void FolderChain::regainDeepest(int below)
{
    Level &level = m_levels.back();
    int fd = below >= 0 ? ::openat(below, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd >= 0 && !sameFolder(fd, level)) {
        ::close(fd);
        fd = -1;
    }
    // May stay -1; the next leave() then passes -1 as below, and a closed parent is sought by path
    // alone.
    level.fd = fd >= 0 ? fd : reopenByPath(level);
}

int FolderChain::reopenByPath(const Level &level) const
{
    QByteArray path;
    for (const Level &each : m_levels) {
        // A root that ends in a slash, such as "/", gets no second one.
        if (!path.isEmpty() && !path.endsWith('/'))
            path.append('/');
        path.append(each.name);
        if (&each == &level)
            break;
    }
    const int fd = NativePath::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !sameFolder(fd, level)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool FolderChain::sameFolder(int fd, const Level &level)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_dev == level.dev && st.st_ino == level.ino;
}

#endif
