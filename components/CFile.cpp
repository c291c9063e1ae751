#include "CFile.h"

#include "FolderChain.h"
#include "NativePath.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDir>
#include <QFileInfo>
#endif

namespace {

struct Child
{
    QString name;
    int kind = CFile::Other;
};

#ifdef Q_OS_UNIX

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
    };
    std::vector<Name> names;

    void add(int dirFd, const char *name, unsigned char type)
    {
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            return;
        const size_t length = std::strlen(name);
        names.push_back({bytes.size(), length, kindOf(dirFd, type, name)});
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
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (long at = 0; at < n;) {
            const auto *entry = reinterpret_cast<const LinuxDirent *>(buffer.data() + at);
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
bool listSorted(int fd, std::vector<Child> &children)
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
                            name.kind});
    return true;
}

// Lists a folder by its path; false when it cannot be opened. Without followLink, O_NOFOLLOW:
// a folder that was replaced by a link since it was listed is not entered.
bool listSorted(const QString &folder, std::vector<Child> &children, bool followLink)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = NativePath::open(NativePath::toNative(folder), flags);
    if (fd < 0)
        return false;
    const bool ok = listSorted(fd, children);
    ::close(fd);
    return ok;
}

#else

// Lists a folder in name order (code units); false when it cannot be opened.
bool listSorted(const QString &folder, std::vector<Child> &children, bool)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        Child child;
        child.name = info.fileName();
        if (info.isSymLink() || info.isJunction())
            child.kind = info.isFile() ? CFile::File : CFile::Other;
        else if (info.isDir())
            child.kind = CFile::Folder;
        else
            child.kind = info.isFile() ? CFile::File : CFile::Other;
        children.push_back(std::move(child));
    }
    std::sort(children.begin(), children.end(), [](const Child &a, const Child &b) {
        return QStringView(a.name).compare(QStringView(b.name), Qt::CaseSensitive) < 0;
    });
    return true;
}

#endif

// The entries of one folder, read at once and sorted, and how far the walk has got in them.
struct Frame
{
    qsizetype prefix = 0; // the length of the folder's path, with its separator, in the walk's path
    std::vector<Child> children;
    size_t next = 0;
};

QChar separator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

QString withSeparator(const QString &folder)
{
#ifdef Q_OS_WIN
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('\\');
#else
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
#endif
}

// The folders a walk is in. Where openat exists, each is opened relative to the one above it
// (FolderChain), so depth is no limit; elsewhere each is listed by its path.
class WalkFolders
{
public:
    bool enterRoot(const QString &root, Frame &frame)
    {
#ifdef Q_OS_UNIX
        return m_chain.enterRoot(NativePath::toNative(root)) && listDeepest(frame);
#else
        return listSorted(root, frame.children, true);
#endif
    }

    bool enter(const QString &path, const QString &name, Frame &frame)
    {
#ifdef Q_OS_UNIX
        Q_UNUSED(path);
        return m_chain.enter(NativePath::toNative(name)) && listDeepest(frame);
#else
        Q_UNUSED(name);
        return listSorted(path, frame.children, false);
#endif
    }

    void leave()
    {
#ifdef Q_OS_UNIX
        m_chain.leave();
#endif
    }

private:
#ifdef Q_OS_UNIX
    bool listDeepest(Frame &frame)
    {
        if (listSorted(m_chain.fd(), frame.children))
            return true;
        m_chain.leave();
        return false;
    }

    FolderChain m_chain;
#endif
};

} // namespace

CFile::CFile(QObject *parent)
    : QObject(parent)
{
}

CFile::~CFile() = default;

QString CFile::Path() const
{
    return m_Path;
}

void CFile::setPath(const QString &path)
{
    m_Path = path;
}

bool CFile::ListFolder(const QString &folder, std::vector<Entry> &entries, bool followLink)
{
    std::vector<Child> children;
    if (folder.isEmpty() || !listSorted(folder, children, followLink))
        return false;
    entries.reserve(entries.size() + children.size());
    for (Child &child : children)
        entries.push_back({std::move(child.name), child.kind});
    return true;
}

QString CFile::EntryPath(const QString &folder, const QString &name)
{
    return withSeparator(folder) + name;
}

int CFile::Run()
{
    // The walk's state lives here, not in the object, so a nested Run (from inside the
    // event) walks on its own and the outer walk goes on untouched afterwards.
    // A handler may also destroy this walker; the walk then ends at once.
    // One path text serves every frame: each knows the length of its own folder's path in it,
    // so a deep tree costs memory in proportion to its depth, not to the depth squared.
    QPointer<CFile> self(this);
    WalkFolders folders;
    std::vector<Frame> stack;
    QString path = withSeparator(m_Path);
    bool failed = false;
    {
        Frame root;
        root.prefix = path.size();
        if (m_Path.isEmpty() || !folders.enterRoot(m_Path, root))
            failed = true;
        else
            stack.push_back(std::move(root));
    }

    while (!stack.empty()) {
        if (Cancel())
            break;
        Frame &top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            folders.leave();
            continue;
        }
        const Child &child = top.children[top.next++];
        path.truncate(top.prefix);
        path.append(child.name);
        const int kind = child.kind;
        bool cancel = Cancel();
        emit ListProcess(path, kind, cancel);
        if (!self)
            return -1;
        if (kind == Folder) {
            Frame frame;
            path.append(separator());
            frame.prefix = path.size();
            // A folder that cannot be opened is skipped.
            if (folders.enter(path, child.name, frame))
                stack.push_back(std::move(frame));
        }
    }

    // The result is taken before the end event: its handler may set Cancel for the next search.
    const int result = (failed || Cancel()) ? -1 : 0;
    NativePath::releaseKeptFolders(); // those the reads of this walk's deep files left open
    bool cancel = Cancel();
    emit ListProcess(QString(), End, cancel);
    return result;
}
