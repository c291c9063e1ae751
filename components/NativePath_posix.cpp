#include "NativePath.h"

#ifdef Q_OS_UNIX

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace NativePath {

namespace {

// The longest piece of a path handed to one openat: well below PATH_MAX.
constexpr qsizetype PieceBytes = PATH_MAX / 2;

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool holds(QByteArrayView folder, QByteArrayView path)
{
    return path.startsWith(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Opens the folder rest below the folder base (AT_FDCWD: rest is absolute or relative to the
// working folder) in pieces short enough for openat, cut at separators; links on the way are
// followed, as open(2) follows them. A new descriptor, or -1.
int descend(int base, QByteArrayView rest)
{
    int current = base;
    while (base != AT_FDCWD && !rest.isEmpty() && rest.front() == '/')
        rest = rest.sliced(1);
    while (!rest.isEmpty()) {
        qsizetype cut = rest.size();
        if (cut > PieceBytes) {
            cut = QByteArrayView(rest.first(PieceBytes)).lastIndexOf('/');
            if (cut <= 0) {
                if (current != base)
                    closeFd(current);
                errno = ENAMETOOLONG; // one name longer than a piece
                return -1;
            }
        }
        const QByteArray piece = rest.first(cut).toByteArray();
        const int next = ::openat(current, piece.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (current != base)
            closeFd(current);
        if (next < 0)
            return -1;
        current = next;
        rest = rest.sliced(cut);
        while (!rest.isEmpty() && rest.front() == '/')
            rest = rest.sliced(1);
    }
    return current == base ? ::fcntl(base, F_DUPFD_CLOEXEC, 0) : current;
}

// The folders of the last long path this thread reached: that path's folder and the folder
// above it. A walk goes one level down, to a sibling or to files of one folder at a time, so
// the next long path nearly always starts below one of them and costs one or two openat
// instead of a descent from the root: a deep tree is read in time linear in its size. Two
// descriptors a thread at most; a folder removed since is not used again (one moved since is
// still reached under its old path, until releaseKeptFolders: a walk releases them at its end).
class KeptFolders
{
public:
    KeptFolders() = default;
    ~KeptFolders() { release(); }
    KeptFolders(const KeptFolders &) = delete;
    KeptFolders &operator=(const KeptFolders &) = delete;

    // A descriptor of folder, owned by this object and valid until the next call; -1 on failure.
    int open(QByteArrayView folder)
    {
        for (const Kept *kept : {&m_folder, &m_parent}) {
            if (usable(*kept, folder) && kept->path.size() == folder.size())
                return kept->fd;
        }
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash < 0) {
            errno = ENOENT;
            return -1;
        }
        const QByteArrayView parent = slash == 0 ? QByteArrayView("/") : folder.first(slash);
        const QByteArray name = folder.sliced(slash + 1).toByteArray();
        Kept newParent{parent.toByteArray(), -1};
        if (usable(m_folder, parent) && m_folder.path.size() == parent.size()) {
            newParent.fd = std::exchange(m_folder.fd, -1);
        } else if (usable(m_parent, parent) && m_parent.path.size() == parent.size()) {
            newParent.fd = std::exchange(m_parent.fd, -1);
        } else {
            // Start from the deepest kept folder that holds parent, else from the root.
            const Kept *start = nullptr;
            for (const Kept *kept : {&m_folder, &m_parent}) {
                if (usable(*kept, parent) && (!start || kept->path.size() > start->path.size()))
                    start = kept;
            }
            newParent.fd = start ? descend(start->fd, parent.sliced(start->path.size()))
                                 : descend(AT_FDCWD, parent);
        }
        const int fd = newParent.fd >= 0 && !name.isEmpty()
            ? ::openat(newParent.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        const int error = errno;
        closeFd(m_parent.fd);
        closeFd(m_folder.fd);
        m_parent = std::move(newParent);
        m_folder = {folder.toByteArray(), fd};
        errno = error;
        return fd;
    }

    void release()
    {
        closeFd(std::exchange(m_parent.fd, -1));
        closeFd(std::exchange(m_folder.fd, -1));
    }

private:
    struct Kept
    {
        QByteArray path;
        int fd = -1;
    };

    static bool usable(const Kept &kept, QByteArrayView path)
    {
        if (kept.fd < 0 || !holds(kept.path, path))
            return false;
        struct stat st;
        return ::fstat(kept.fd, &st) == 0 && st.st_nlink > 0;
    }

    Kept m_parent;
    Kept m_folder;
};

KeptFolders &keptFolders()
{
    thread_local KeptFolders kept;
    return kept;
}

// Splits a long path into its folder's descriptor and its last name; false on failure.
bool splitLong(const QByteArray &native, int &folderFd, QByteArray &name)
{
    QByteArrayView path(native);
    while (path.size() > 1 && path.back() == '/')
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    name = path.sliced(slash + 1).toByteArray();
    folderFd = keptFolders().open(path.first(slash));
    return folderFd >= 0;
}

} // namespace

int open(const QByteArray &native, int flags)
{
    if (native.size() < PATH_MAX)
        return ::open(native.constData(), flags);
    int folderFd = -1;
    QByteArray name;
    if (!splitLong(native, folderFd, name))
        return -1;
    return ::openat(folderFd, name.constData(), flags);
}

void releaseKeptFolders()
{
    keptFolders().release();
}

int stat(const QByteArray &native, struct stat &st)
{
    if (native.size() < PATH_MAX)
        return ::stat(native.constData(), &st);
    int folderFd = -1;
    QByteArray name;
    if (!splitLong(native, folderFd, name))
        return -1;
    return ::fstatat(folderFd, name.constData(), &st, 0);
}

} // namespace NativePath

#endif
