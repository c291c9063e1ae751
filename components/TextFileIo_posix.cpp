#include "TextFileIo.h"
#include "TextFileIo_p.h"

#include "NativePath.h"
#include "RegularFile.h"

#include <QByteArrayList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace TextFileIo {

namespace {

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

} // namespace

ReadResult readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes)
{
    bytes.clear();
    // The path is looked at before it is opened: opening a device could have effects of its own.
    const RegularFile::Opened opened = RegularFile::openForReading(path, RegularFile::Look::PathFirst);
    const Fd fd(opened.handle);
    if (fd.get() < 0)
        return ReadResult::Failed;
    return detail::readBounded(opened.size, maxBytes, bytes, [&fd](char *data, qint64 count, qint64) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), data, size_t(count));
            if (n >= 0 || errno != EINTR)
                return qint64(n);
        }
    });
}

namespace {

WriteError errorOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteError::DiskFull;
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
        return WriteError::Gone;
    default:
        return WriteError::Other;
    }
}

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Permission bits count for root too: without a write bit, a file or folder is read-only to
// everybody, as the user marked it.
bool rootMayNotWrite(const struct stat &st)
{
    return ::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool readAll(int fd, QByteArray &bytes)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const qint64 n = RegularFile::readFully(fd, buffer, sizeof buffer, -1, bytes.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, qsizetype(n));
    }
}

// Creates a new file with an unused name beginning with prefix in folder; its descriptor, or
// -1 with errno set.
int createUnique(int folder, const QByteArray &prefix, mode_t mode, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        const int fd = ::openat(folder, name.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file made by createUnique, removed when the object ends unless kept.
class TempName
{
public:
    TempName(int folder, QByteArray name) : m_folder(folder), m_name(std::move(name)) {}
    ~TempName()
    {
        if (!m_kept)
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    TempName(const TempName &) = delete;
    TempName &operator=(const TempName &) = delete;
    const QByteArray &name() const { return m_name; }
    void keep() { m_kept = true; }

private:
    int m_folder;
    QByteArray m_name;
    bool m_kept = false;
};

#ifdef Q_OS_LINUX
using Xattrs = std::vector<std::pair<QByteArray, QByteArray>>;

// The names of fd's extended attributes, NUL-separated; false when they cannot be listed (a
// file system without them has none).
bool xattrNames(int fd, QByteArray &names)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP;
        }
        names.resize(size);
        const ssize_t n = ::flistxattr(fd, names.data(), size_t(size));
        if (n >= 0) {
            names.truncate(n);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Every extended attribute of fd (the ACLs are two of them); false when one cannot be read.
bool readXattrs(int fd, Xattrs &xattrs)
{
    QByteArray names;
    if (!xattrNames(fd, names))
        return false;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
            if (size < 0)
                return false;
            value.resize(size);
            const ssize_t n = ::fgetxattr(fd, name.constData(), value.data(), size_t(size));
            if (n >= 0) {
                value.truncate(n);
                break;
            }
            if (errno != ERANGE)
                return false;
        }
        xattrs.emplace_back(name, value);
    }
    return true;
}

// Gives fd exactly the extended attributes xattrs: sets each and removes any other (a new
// file may inherit a folder's default ACL that the original does not have).
bool giveXattrs(int fd, const Xattrs &xattrs)
{
    for (const auto &[name, value] : xattrs) {
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    QByteArray names;
    if (!xattrNames(fd, names))
        return false;
    for (const QByteArray &name : names.split('\0')) {
        const bool wanted = std::any_of(xattrs.begin(), xattrs.end(),
                                        [&](const auto &xattr) { return xattr.first == name; });
        if (!name.isEmpty() && !wanted && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    return true;
}
#else
using Xattrs = int; // other systems: attributes are not kept (Linux is the one built for)

bool readXattrs(int, Xattrs &)
{
    return true;
}

bool giveXattrs(int, const Xattrs &)
{
    return true;
}
#endif

// The file a save writes: the folder that holds it and its name there, links at the end of
// the path followed (a link stays a link; its target is written and renamed over in its own
// folder).
struct Target
{
    Fd folder{-1};
    QByteArray name;
    bool exists = false;
};

WriteError locate(const QByteArray &native, Target &target)
{
    QByteArray current = native;
    for (int hops = 0; hops < 40; ++hops) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : current.left(slash);
        target.name = current.mid(slash + 1);
        if (target.name.isEmpty())
            return WriteError::NotRegularFile;
        target.folder.reset(NativePath::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (target.folder.get() < 0)
            return errorOf(errno);
        struct stat st;
        if (::fstatat(target.folder.get(), target.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A link to a removed file is not made a file again.
            if (errno == ENOENT && hops > 0)
                return WriteError::Gone;
            target.exists = false;
            return errno == ENOENT ? WriteError::None : errorOf(errno);
        }
        target.exists = true;
        if (!S_ISLNK(st.st_mode))
            return S_ISREG(st.st_mode) ? WriteError::None : WriteError::NotRegularFile;
        QByteArray link(PATH_MAX, '\0');
        ssize_t n;
        while ((n = ::readlinkat(target.folder.get(), target.name.constData(), link.data(), size_t(link.size())))
               == ssize_t(link.size()))
            link.resize(link.size() * 2);
        if (n < 0)
            return errorOf(errno);
        link.truncate(n);
        current = link.startsWith('/') ? link : folder + '/' + link;
    }
    return WriteError::Other; // a loop of links
}

bool folderMayBeWritten(int folder)
{
    struct stat st;
    return ::fstat(folder, &st) == 0 && !rootMayNotWrite(st);
}

// A new file: written under a temporary name and renamed to its own.
WriteError createFile(const Target &target, const QByteArray &bytes)
{
    if (!folderMayBeWritten(target.folder.get()))
        return WriteError::ReadOnlyFolder;
    QByteArray name;
    const Fd file(createUnique(target.folder.get(), ".ktr-save-", 0666, name));
    if (file.get() < 0)
        return isPermissionError(errno) ? WriteError::ReadOnlyFolder : errorOf(errno);
    TempName temp(target.folder.get(), name);
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0
        || ::renameat(target.folder.get(), name.constData(), target.folder.get(), target.name.constData()) != 0)
        return errorOf(errno);
    temp.keep();
    ::fsync(target.folder.get());
    return WriteError::None;
}

bool sameIdentity(const struct stat &a, const struct stat &b)
{
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid && (a.st_mode & 07777) == (b.st_mode & 07777);
}

// Writes a new file beside the original with its owner, group, attributes and mode (the mode
// last: a write clears the set-id bits) and renames it over the original. Nothing when the
// new file cannot be given all of them (the caller writes in place then), else the outcome.
std::optional<WriteError> replaceByRename(const Target &target, const struct stat &st, const Xattrs &xattrs,
                                          const QByteArray &bytes)
{
    const int folder = target.folder.get();
    QByteArray name;
    const Fd file(createUnique(folder, ".ktr-save-", 0600, name));
    if (file.get() < 0) {
        if (isPermissionError(errno))
            return std::nullopt;
        return errorOf(errno);
    }
    TempName temp(folder, name);
    struct stat made;
    if (::fstat(file.get(), &made) != 0)
        return errorOf(errno);
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::fchown(file.get(), st.st_uid, st.st_gid) != 0)
        return std::nullopt;
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0)
        return errorOf(errno);
    if (!giveXattrs(file.get(), xattrs) || ::fchmod(file.get(), st.st_mode & 07777) != 0
        || ::fstat(file.get(), &made) != 0 || !sameIdentity(made, st))
        return std::nullopt;
    if (::fsync(file.get()) != 0)
        return errorOf(errno);
    if (::renameat(folder, name.constData(), folder, target.name.constData()) != 0) {
        // A name that cannot be replaced (a mount point, a busy file) is written in place.
        if (errno == ENOENT || errno == ENOTDIR)
            return WriteError::Gone;
        return std::nullopt;
    }
    temp.keep();
    ::fsync(folder);
    return WriteError::None;
}

// The user's temp folder, for the copy of a file whose own folder is read-only.
QByteArray tempFolder()
{
    const QByteArray folder = qgetenv("TMPDIR");
    return folder.isEmpty() ? QByteArrayLiteral("/tmp") : folder;
}

// A synced copy of a file's old content, beside it or in the user's temp folder, removed when
// the object ends unless kept.
class OldContentCopy
{
public:
    OldContentCopy() = default;
    OldContentCopy(const OldContentCopy &) = delete;
    OldContentCopy &operator=(const OldContentCopy &) = delete;

    WriteError make(const Target &target, bool besideIt, const QByteArray &old)
    {
        int error = EACCES;
        if (besideIt && tryIn(target.folder.get(), target.name, old, error))
            return WriteError::None;
        if (!isPermissionError(error))
            return errorOf(error);
        m_folder.reset(NativePath::open(tempFolder(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (m_folder.get() >= 0 && folderMayBeWritten(m_folder.get())
            && tryIn(m_folder.get(), target.name, old, error))
            return WriteError::None;
        return m_folder.get() < 0 || isPermissionError(error) ? WriteError::ReadOnlyFolder : errorOf(error);
    }

    void keep()
    {
        if (m_name)
            m_name->keep();
    }

private:
    bool tryIn(int folder, const QByteArray &name, const QByteArray &old, int &error)
    {
        // The name tells what it is a copy of, should it be left behind by a crash.
        QByteArray created;
        const Fd file(createUnique(folder, '.' + name.left(64) + ".ktr-old-", 0600, created));
        if (file.get() < 0) {
            error = errno;
            return false;
        }
        m_name = std::make_unique<TempName>(folder, created);
        if (!writeAll(file.get(), old) || ::fsync(file.get()) != 0 || ::fsync(folder) != 0) {
            error = errno;
            m_name.reset();
            return false;
        }
        return true;
    }

    Fd m_folder{-1};
    std::unique_ptr<TempName> m_name;
};

// Overwrites the open file with bytes: its old content is copied and synced first, space for
// the new one reserved, the new one written, cut to length and synced, and the copy removed.
// On a failure the old content is written back (and its copy kept if even that fails).
WriteError writeInPlace(const Target &target, int file, const struct stat &st, const QByteArray &bytes)
{
    QByteArray old;
    if (!readAll(file, old))
        return errorOf(errno);
    OldContentCopy copy;
    const WriteError copied = copy.make(target, folderMayBeWritten(target.folder.get()), old);
    if (copied != WriteError::None)
        return copied;
#ifdef Q_OS_LINUX
    // Reserving the space first finds a full disk before a byte of the old content is gone.
    if (bytes.size() > old.size() && ::fallocate(file, 0, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        if (::ftruncate(file, off_t(old.size())) != 0)
            copy.keep();
        return errorOf(error);
    }
#endif
    if (!writeAll(file, bytes) || ::ftruncate(file, off_t(bytes.size())) != 0 || ::fsync(file) != 0) {
        const int error = errno;
        if (!writeAll(file, old) || ::ftruncate(file, off_t(old.size())) != 0 || ::fsync(file) != 0)
            copy.keep();
        return errorOf(error);
    }
    // A write clears the set-id bits; the owner sets them again.
    struct stat now;
    if (::fstat(file, &now) == 0 && (now.st_mode & 07777) != (st.st_mode & 07777))
        ::fchmod(file, st.st_mode & 07777);
    return WriteError::None;
}

} // namespace

WriteError replaceFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = NativePath::toNative(path);
    if (native.isEmpty())
        return WriteError::Other;
    Target target;
    if (const WriteError located = locate(native, target); located != WriteError::None)
        return located;
    if (!target.exists)
        return createFile(target, bytes);
    // Opened for writing first: a file the user may not write is not replaced by a rename either.
    const Fd file(::openat(target.folder.get(), target.name.constData(),
                           O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        if (isPermissionError(errno) || errno == ETXTBSY)
            return WriteError::ReadOnlyFile;
        return errno == EISDIR || errno == ENXIO ? WriteError::NotRegularFile : errorOf(errno);
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return errorOf(errno);
    if (!S_ISREG(st.st_mode))
        return WriteError::NotRegularFile;
    if (rootMayNotWrite(st))
        return WriteError::ReadOnlyFile;
    Xattrs xattrs{};
    if (st.st_nlink == 1 && readXattrs(file.get(), xattrs) && folderMayBeWritten(target.folder.get())) {
        if (const std::optional<WriteError> renamed = replaceByRename(target, st, xattrs, bytes))
            return *renamed;
    }
    return writeInPlace(target, file.get(), st, bytes);
}

} // namespace TextFileIo
