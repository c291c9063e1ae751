#pragma once

#include "CFile.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

// The platform's part of the walk: one folder's entries, read through the system's own calls,
// in name order with their kinds (CFile::Entry). The order is that of the names' code points
// (on POSIX their bytes, which for UTF-8 is the same order), so a tree lists alike everywhere.
namespace FolderListing {

// Appends the entries of folder; false when it cannot be opened. followLink: folder may be a
// link to a folder (the walk's root); otherwise a folder that is a link is not listed.
bool list(const QString &folder, std::vector<CFile::Entry> &entries, bool followLink);

#ifdef Q_OS_WIN
// The kind of a listed entry from its attributes and reparse tag (WIN32_FIND_DATAW's
// dwReserved0): a folder whose reparse point names another place (a link, a junction, a
// mount point; an unknown tag too) is Other; a link that is no folder is a File when it opens,
// through its links, as one (opensAsFile, asked only then).
int kindOf(unsigned long attributes, unsigned long tag, const std::function<bool()> &opensAsFile);
#endif

// What an entry listed as Other leads to, looked up at path now (links followed): a folder
// (a link to one; on Windows a junction or mount point too), nothing (a dangling link, a link
// loop, an entry gone since), or something else (a FIFO, socket or device).
enum class OtherKind { FolderLink, Dangling, Special };
OtherKind otherKindOf(const QString &path);

// True when path is longer than the system lets a file be opened or a folder be listed by.
// Never on POSIX, where the walk opens each folder inside the one above and long paths are
// reached a piece at a time; on Windows, beyond what an extended-length path holds.
bool beyondPathLimit(const QString &path);

// The separator the walk puts between a folder and its entries.
QChar separator();
// folder with a separator at its end.
QString withSeparator(const QString &folder);
// The length of withSeparator(folder), without making it.
qsizetype withSeparatorLength(QStringView folder);
// Where the last part of path, an entry's name, begins (0 when path has no separator).
qsizetype nameStart(QStringView path);

// The folders one walk is in, from its root down. Where the system can open a folder relative
// to another (POSIX openat), each is opened inside the one above, so depth is no limit; on
// Windows each is listed by its long path.
class Walk
{
public:
    Walk();
    ~Walk();
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    // Enters the root, following a link to a folder, and lists it.
    bool enterRoot(const QString &root, std::vector<CFile::Entry> &entries);
    // Enters the folder name (at path, as the walk reports it) inside the deepest one and
    // lists it, not through a link. false, and the walk where it was, when it cannot.
    bool enter(const QString &path, const QString &name, std::vector<CFile::Entry> &entries);
    // Leaves the deepest folder.
    void leave();

private:
    struct Folders;
    std::unique_ptr<Folders> m_folders;
};

} // namespace FolderListing
