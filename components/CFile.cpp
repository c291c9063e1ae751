#include "CFile.h"

#include "FolderListing.h"
#include "NativePath.h"

#include <QPointer>

#include <vector>

namespace {

// The entries of one folder, read at once and sorted, and how far the walk has got in them.
struct Frame
{
    qsizetype prefix = 0; // the length of the folder's path, with its separator, in the walk's path
    std::vector<CFile::Entry> children;
    size_t next = 0;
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
    return !folder.isEmpty() && FolderListing::list(folder, entries, followLink);
}

QString CFile::EntryPath(const QString &folder, const QString &name)
{
    return FolderListing::withSeparator(folder) + name;
}

int CFile::Run()
{
    // The walk's state lives here, not in the object, so a nested Run (from inside the
    // event) walks on its own and the outer walk goes on untouched afterwards.
    // A handler may also destroy this walker; the walk then ends at once.
    // One path text serves every frame: each knows the length of its own folder's path in it,
    // so a deep tree costs memory in proportion to its depth, not to the depth squared.
    QPointer<CFile> self(this);
    FolderListing::Walk folders;
    std::vector<Frame> stack;
    QString path = FolderListing::withSeparator(m_Path);
    bool failed = false;
    {
        Frame root;
        root.prefix = path.size();
        if (m_Path.isEmpty() || !folders.enterRoot(m_Path, root.children))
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
        const Entry &child = top.children[top.next++];
        path.truncate(top.prefix);
        path.append(child.name);
        const int kind = child.kind;
        bool cancel = Cancel();
        emit ListProcess(path, kind, cancel);
        if (!self)
            return -1;
        if (kind == Folder) {
            Frame frame;
            path.append(FolderListing::separator());
            frame.prefix = path.size();
            // A folder that cannot be opened is skipped.
            if (folders.enter(path, child.name, frame.children))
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
