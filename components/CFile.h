#pragma once

#include "WalkRule.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// Walks the folder tree under Path depth-first, without recursion, the entries of each
// folder in name order. Raises ListProcess for every entry and once more at the end.
// A root that is a link to a folder is walked as that folder, its entries reported under the
// root as given; links to folders met below it are not followed (on Windows: no symbolic link,
// junction or mount point). Only regular files (or links to them) are files. Names are
// reported losslessly (NativePath on POSIX, whatever their bytes; on Windows the UTF-16 the
// system gives, unpaired surrogates too), and folders deeper than the system's path limit
// are walked too (POSIX openat, Windows extended-length paths). FolderListing lists; the
// walk's rule says which folders are entered (all, unless a rule was set that refuses some).
class CFile : public QObject
{
    Q_OBJECT

public:
    // Other: an entry that is neither a file nor a folder walked into (a FIFO, socket or
    // device, a link to a folder, a junction, a dangling link).
    enum PathType { End = 0, Folder = 1, File = 2, Other = 3 };

    explicit CFile(QObject *parent = nullptr);
    ~CFile() override;

    QString Path() const;
    void setPath(const QString &path);

    // What the walk enters and takes (CFile itself only asks which folders to enter: every
    // entry is reported). May be set from any thread; a walk keeps the rule it began with.
    // A null rule is the default one: every folder entered, files by an empty wildcard.
    SharedWalkRule rule() const;
    void setRule(SharedWalkRule rule);

    // May be set from any thread; the walk reads it before every entry.
    bool Cancel() const { return m_Cancel.load(std::memory_order_relaxed); }
    void setCancel(bool cancel) { m_Cancel.store(cancel, std::memory_order_relaxed); }

    // Told of each folder a walk could not open (the root too), with its path as the walk
    // reports it, on the walking thread, after the folder's own entry; not once Cancel is set.
    // No event: the handlers of ListProcess see the walk as without it. Set it between walks.
    using FolderFailed = std::function<void(const QString &path)>;
    void setFolderFailed(FolderFailed failed) { m_folderFailed = std::move(failed); }
    const FolderFailed &folderFailed() const { return m_folderFailed; }

    // Walks synchronously on the calling thread. -1 when stopped by Cancel or when the
    // root does not exist or cannot be opened, 0 when the walk ran to its end. The end
    // event (an empty path, kind End) is raised in every case, also after a stop.
    // Every walk keeps its own state, so Run may be called again from inside the event.
    int Run();

    // One folder's entries as a walk reports them: in name order, with their kinds. false
    // when the folder cannot be opened. Safe on any thread: the engine lists ahead with it.
    // followLink: the folder is the walk's root, which may be a link to a folder; any other
    // folder is not entered when it is a link (it may have been replaced by one since).
    struct Entry
    {
        QString name;
        int kind = Other;
        // The listing knows the entry is no link (POSIX: its type is a regular file's); false
        // when that is not known.
        bool knownNoLink = false;
    };
    static bool ListFolder(const QString &folder, std::vector<Entry> &entries, bool followLink = false);
    // The path of an entry named name in folder, as the walk reports it.
    static QString EntryPath(const QString &folder, const QString &name);

signals:
    void ListProcess(const QString &vstrPath, int venmPathType, bool &rblnCancel);

private:
    QString m_Path;
    std::atomic<bool> m_Cancel = false;
    mutable std::mutex m_RuleLock; // guards only the copy and the swap of m_Rule
    SharedWalkRule m_Rule;
    FolderFailed m_folderFailed;
};
