#include "CFile.h"

#include "FolderListing.h"
#include "NativePath.h"
#include "WalkLoop.h"

#include <QPointer>

#include <vector>

namespace {

// The sequential walk's source: each folder's entries read at once, sorted, when it is entered.
class ListedWalk
{
public:
    // The entries of one folder and how far the walk has got in them.
    struct Frame
    {
        qsizetype prefix = 0; // the length of the folder's path, with its separator, in the walk's path
        std::vector<CFile::Entry> children;
        size_t next = 0;
    };

    ListedWalk(CFile &walker, SharedWalkRule rule)
        : m_walker(&walker)
        , m_rule(std::move(rule))
        , m_root(walker.Path())
        , m_path(FolderListing::withSeparator(m_root))
        , m_rootLength(m_path.size())
    {
    }

    WalkStep openRoot(Frame &root)
    {
        root.prefix = m_rootLength;
        if (m_root.isEmpty())
            return WalkStep::Next;
        if (m_folders.enterRoot(m_root, root.children))
            return WalkStep::Enter;
        folderFailed(m_root);
        return WalkStep::Next;
    }
    bool cancelled() const { return m_walker->Cancel(); }
    static bool atEnd(const Frame &folder) { return folder.next == folder.children.size(); }
    void leave(Frame &) { m_folders.leave(); }

    WalkStep visit(Frame &folder, Frame &opened)
    {
        const CFile::Entry &child = folder.children[folder.next++];
        // One path text serves every frame: each knows the length of its own folder's path in
        // it, so a deep tree costs memory in proportion to its depth, not to the depth squared.
        m_path.truncate(folder.prefix);
        m_path.append(child.name);
        bool cancel = m_walker->Cancel();
        emit m_walker->ListProcess(m_path, child.kind, cancel);
        if (!m_walker)
            return WalkStep::Gone;
        if (child.kind != CFile::Folder
            || !m_rule->enterFolder(WalkRule::relativeFolder(m_path, m_rootLength, folder.prefix), child.name))
            return WalkStep::Next;
        m_path.append(FolderListing::separator());
        opened.prefix = m_path.size();
        // A folder that cannot be opened is skipped.
        if (m_folders.enter(m_path, child.name, opened.children))
            return WalkStep::Enter;
        m_path.chop(1);
        folderFailed(m_path);
        return m_walker ? WalkStep::Next : WalkStep::Gone;
    }

    int finish(bool failed)
    {
        // The result is taken before the end event: its handler may set Cancel for the next search.
        const int result = (failed || m_walker->Cancel()) ? -1 : 0;
        NativePath::releaseKeptFolders(); // those the reads of this walk's deep files left open
        bool cancel = m_walker->Cancel();
        emit m_walker->ListProcess(QString(), CFile::End, cancel);
        return result;
    }

private:
    void folderFailed(const QString &path) const
    {
        if (m_walker && m_walker->folderFailed() && !m_walker->Cancel())
            m_walker->folderFailed()(path);
    }

    // A handler may destroy the walker; the walk then ends at once.
    QPointer<CFile> m_walker;
    const SharedWalkRule m_rule;
    const QString m_root;
    QString m_path;
    const qsizetype m_rootLength;
    FolderListing::Walk m_folders;
};

} // namespace

CFile::CFile(QObject *parent)
    : QObject(parent)
    , m_Rule(std::make_shared<const WalkRule>())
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

SharedWalkRule CFile::rule() const
{
    const std::lock_guard lock(m_RuleLock);
    return m_Rule;
}

void CFile::setRule(SharedWalkRule rule)
{
    if (!rule)
        rule = std::make_shared<const WalkRule>();
    const std::lock_guard lock(m_RuleLock);
    m_Rule.swap(rule); // the old rule is released outside the lock, by its last user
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
    // The walk's state lives in the source, not in the object, so a nested Run (from inside
    // the event) walks on its own and the outer walk goes on untouched afterwards.
    ListedWalk walk(*this, rule());
    return runWalk(walk);
}
