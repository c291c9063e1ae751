#pragma once

#include "WildPattern.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

// What a walk enters and takes: every walk path (the sequential walk, the listing ahead and its
// replay) asks these two questions and nothing else. folder is the path of the folder the entry
// is in, relative to the walk's root, with a separator at its end unless it is the root itself
// (empty); name is the entry's own name. Immutable once built: any number of threads may ask.
class WalkRule
{
public:
    // Asked before a folder is entered; a folder it refuses is reported but not walked. The
    // listing ahead asks it from several threads at once, so it must be safe to call so.
    using FolderTest = std::function<bool(QStringView folder, QStringView name)>;

    // Files are taken when they match wildCard, letter case not counting (its terms holding a
    // '/' test the path below the root); every folder enterFolder lets in is entered, all when
    // it is empty (links to folders never reach the rule: the listing reports them as Other).
    explicit WalkRule(const QString &wildCard = QString(), FolderTest enterFolder = {});

    // The folders wildCard leaves out: those below which no file can match it, as its path
    // terms alone decide (letter case not counting). Empty when it has no path term.
    static FolderTest wildCardFolders(const QString &wildCard);

    bool enterFolder(QStringView folder, QStringView name) const
    {
        return !m_enterFolder || m_enterFolder(folder, name);
    }
    bool takeFile(QStringView folder, QStringView name) const
    {
        return m_names.hasPathTerms() ? m_names.matches(slashPath(folder, name, false), name) : m_names.matches(name);
    }
    QString wildCard() const { return m_wildCard; }

    // The folder part of a path below the root, as the questions take it: path is the root
    // with its separator (rootLength characters long) followed by the folder's relative path
    // and the entry's name, which begins at nameStart.
    static QStringView relativeFolder(QStringView path, qsizetype rootLength, qsizetype nameStart)
    {
        return rootLength <= nameStart ? path.mid(rootLength, nameStart - rootLength) : QStringView();
    }

    // An entry's path as path terms take it: '/' before every part, the root's own path left
    // out; with a '/' at its end for a folder (asFolder).
    static QString slashPath(QStringView folder, QStringView name, bool asFolder);

private:
    QString m_wildCard;
    WildPattern m_names;
    FolderTest m_enterFolder;
};

using SharedWalkRule = std::shared_ptr<const WalkRule>;
