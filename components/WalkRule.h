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

    // Files are taken when their name matches wildCard, letter case not counting; every folder
    // is entered (links to folders never reach the rule: the listing reports them as Other).
    explicit WalkRule(const QString &wildCard = QString(), FolderTest enterFolder = {});

    bool enterFolder(QStringView folder, QStringView name) const
    {
        return !m_enterFolder || m_enterFolder(folder, name);
    }
    bool takeFile(QStringView folder, QStringView name) const
    {
        Q_UNUSED(folder);
        return m_names.matches(name);
    }
    QString wildCard() const { return m_wildCard; }

    // The folder part of a path below the root, as the questions take it: path is the root
    // with its separator (rootLength characters long) followed by the folder's relative path
    // and the entry's name, which begins at nameStart.
    static QStringView relativeFolder(QStringView path, qsizetype rootLength, qsizetype nameStart)
    {
        return rootLength <= nameStart ? path.mid(rootLength, nameStart - rootLength) : QStringView();
    }

private:
    QString m_wildCard;
    WildPattern m_names;
    FolderTest m_enterFolder;
};

using SharedWalkRule = std::shared_ptr<const WalkRule>;
