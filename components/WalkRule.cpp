/*
 * Builds '/'-separated paths from a folder and a name, and tests them against a compiled wildcard
 * pattern.
 */
#include "WalkRule.h"

#include "FolderListing.h"

WalkRule::WalkRule(const QString &wildCard, FolderTest enterFolder)
    : m_wildCard(wildCard)
    , m_names(wildCard, true)
    , m_enterFolder(std::move(enterFolder))
{
}

WalkRule::FolderTest WalkRule::wildCardFolders(const QString &wildCard)
{
    auto pattern = std::make_shared<const WildPattern>(wildCard, true);
    if (!pattern->hasPathTerms())
        return {};
    // Copies of the returned test share this one pattern, which lives as long as any of them.
    return [pattern](QStringView folder, QStringView name) {
        return pattern->mayMatchBelow(slashPath(folder, name, true));
    };
}

QString WalkRule::slashPath(QStringView folder, QStringView name, bool asFolder)
{
    QString path;
    path.reserve(folder.size() + name.size() + 2);
    path.append(u'/');
    path.append(folder);
    const QChar separator = FolderListing::separator();
    // Where the separator is a backslash, "src\" and "a.c" give "/src/a.c".
    if (separator != u'/')
        path.replace(separator, u'/'); // only the folder part: a name holds no separator
    path.append(name);
    if (asFolder)
        path.append(u'/');
    return path;
}
