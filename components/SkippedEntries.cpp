#include "SkippedEntries.h"

QString skipReasonText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::FolderNotOpened:
        return QStringLiteral("could not open the folder");
    case SkipReason::FileNotRead:
        return QStringLiteral("could not read the file");
    case SkipReason::SpecialFile:
        return QStringLiteral("not a regular file (FIFO, socket or device)");
    case SkipReason::FolderLink:
        return QStringLiteral("link to a folder, not followed");
    case SkipReason::BrokenLink:
        return QStringLiteral("link that leads nowhere");
    case SkipReason::PathTooLong:
        return QStringLiteral("path too long for the system");
    case SkipReason::DecodedByFallback:
        return QStringLiteral("encoding not recognised, read as Latin-1");
    case SkipReason::FolderLeftOut:
        return QStringLiteral("left out by the wildcard");
    }
    return QString();
}

SkippedEntries::SkippedEntries(qsizetype kept)
    : m_kept(kept)
{
}

void SkippedEntries::add(const QString &path, SkipReason reason)
{
    ++m_total;
    ++m_counts[size_t(reason)];
    if (qsizetype(m_entries.size()) < m_kept)
        m_entries.push_back({path, reason});
}

void SkippedEntries::clear()
{
    m_entries.clear();
    m_counts.fill(0);
    m_total = 0;
}
