#include "FolderListing.h"

#include "FolderChain.h"
#include "NativePath.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace FolderListing {

namespace {

int kindOfStat(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return CFile::File;
    if (S_ISDIR(st.st_mode))
        return CFile::Folder;
    return CFile::Other;
}

// A link counts as a file when it leads to a regular file; a link to a folder is not
// walked into (no loops), a dangling link is neither.
int kindOfLink(int dirFd, const char *name)
{
    struct stat st;
    if (fstatat(dirFd, name, &st, 0) != 0)
        return CFile::Other;
    return S_ISREG(st.st_mode) ? CFile::File : CFile::Other;
}

int kindOf(int dirFd, unsigned char type, const char *name)
{
    switch (type) {
    case DT_REG:
        return CFile::File;
    case DT_DIR:
        return CFile::Folder;
    case DT_LNK:
        return kindOfLink(dirFd, name);
    case DT_UNKNOWN: {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return CFile::Other;
        if (S_ISLNK(st.st_mode))
            return kindOfLink(dirFd, name);
        return kindOfStat(st);
    }
    default:
        return CFile::Other;
    }
}

// The names of a folder, one after the other in one buffer, to sort them before any
// string is made of them.
struct RawNames
{
    std::string bytes; // each name followed by a NUL
    struct Name
    {
        size_t offset;
        size_t length;
        int kind;
        bool noLink;
    };
    std::vector<Name> names;

    void add(int dirFd, const char *name, unsigned char type)
    {
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            return;
        const size_t length = std::strlen(name);
        names.push_back({bytes.size(), length, kindOf(dirFd, type, name), type == DT_REG});
        bytes.append(name, length + 1);
    }
};

#if defined(Q_OS_LINUX)
// getdents64 straight into a buffer of this thread: no directory stream to allocate, and
// none of the checks fdopendir makes on a descriptor already opened as a folder.
struct LinuxDirent
{
    quint64 d_ino;
    qint64 d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool readNames(int fd, RawNames &raw)
{
    // On the stack: per-thread storage would need a destructor, which mingw's GCC runs
    // unsafely at thread exit, and the walk calls this from no deep recursion.
    alignas(LinuxDirent) char buffer[32 * 1024];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (long at = 0; at < n;) {
            const auto *entry = reinterpret_cast<const LinuxDirent *>(buffer + at);
            raw.add(fd, entry->d_name, entry->d_type);
            at += entry->d_reclen;
        }
    }
}
#else
bool readNames(int fd, RawNames &raw)
{
    const int own = ::dup(fd);
    DIR *dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    while (const struct dirent *entry = ::readdir(dir))
        raw.add(fd, entry->d_name, entry->d_type);
    ::closedir(dir);
    return true;
}
#endif

// Lists the folder open at fd in name order (the names' bytes).
bool listSorted(int fd, std::vector<CFile::Entry> &children)
{
    RawNames raw;
    if (!readNames(fd, raw))
        return false;
    const char *base = raw.bytes.data();
    std::sort(raw.names.begin(), raw.names.end(), [base](const RawNames::Name &a, const RawNames::Name &b) {
        return std::strcmp(base + a.offset, base + b.offset) < 0;
    });
    children.reserve(raw.names.size());
    for (const RawNames::Name &name : raw.names)
        children.push_back({NativePath::fromNative(QByteArrayView(base + name.offset, qsizetype(name.length))),
                            name.kind, name.noLink});
    return true;
}

// Lists a folder by its path; false when it cannot be opened. Without followLink, O_NOFOLLOW:
// a folder that was replaced by a link since it was listed is not entered.
bool listSorted(const QString &folder, std::vector<CFile::Entry> &children, bool followLink)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = NativePath::open(NativePath::toNative(folder), flags);
    if (fd < 0)
        return false;
    const bool ok = listSorted(fd, children);
    ::close(fd);
    return ok;
}

} // namespace

bool list(const QString &folder, std::vector<CFile::Entry> &entries, bool followLink)
{
    return listSorted(folder, entries, followLink);
}

OtherKind otherKindOf(const QString &path)
{
    struct stat st;
    if (NativePath::stat(NativePath::toNative(path), st) != 0)
        return OtherKind::Dangling;
    return S_ISDIR(st.st_mode) ? OtherKind::FolderLink : OtherKind::Special;
}

bool beyondPathLimit(const QString &)
{
    return false;
}

QChar separator()
{
    return QLatin1Char('/');
}

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

qsizetype withSeparatorLength(QStringView folder)
{
    return folder.size() + (folder.endsWith(QLatin1Char('/')) ? 0 : 1);
}

qsizetype nameStart(QStringView path)
{
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

struct Walk::Folders
{
    FolderChain chain;

    bool listDeepest(std::vector<CFile::Entry> &entries)
    {
        if (listSorted(chain.fd(), entries))
            return true;
        chain.leave();
        return false;
    }
};

Walk::Walk()
    : m_folders(std::make_unique<Folders>())
{
}

Walk::~Walk() = default;

bool Walk::enterRoot(const QString &root, std::vector<CFile::Entry> &entries)
{
    return m_folders->chain.enterRoot(NativePath::toNative(root)) && m_folders->listDeepest(entries);
}

bool Walk::enter(const QString &, const QString &name, std::vector<CFile::Entry> &entries)
{
    return m_folders->chain.enter(NativePath::toNative(name)) && m_folders->listDeepest(entries);
}

void Walk::leave()
{
    m_folders->chain.leave();
}

} // namespace FolderListing
