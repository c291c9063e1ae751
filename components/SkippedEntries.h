#pragma once

#include <QString>

#include <array>
#include <vector>

// Why a search did not read an entry it was asked to read (a file the wildcard leaves out was
// never asked for, and is no skip; a folder it leaves out, never listed, is one).
enum class SkipReason {
    FolderNotOpened,   // the folder could not be opened or listed
    FileNotRead,       // the file could not be opened or read
    SpecialFile,       // a FIFO, socket or device (or a link to one)
    FolderLink,        // a link to a folder (on Windows also a junction or mount point)
    BrokenLink,        // a link that leads nowhere
    PathTooLong,       // beyond the longest path the system reaches
    DecodedByFallback, // read, but its encoding could not be told: read as Latin-1
    FolderLeftOut,     // a folder below which no file could match the wildcard: not listed
};
inline constexpr int SkipReasonCount = int(SkipReason::FolderLeftOut) + 1;

// A short English text for the user, such as "could not open the folder".
QString skipReasonText(SkipReason reason);

struct SkippedEntry
{
    QString path; // as the search's rows show paths
    SkipReason reason = SkipReason::FileNotRead;

    bool operator==(const SkippedEntry &) const = default;
};

// The entries one search skipped, in walk order. Memory stays bounded: the first kept()
// entries are held, every further one is only counted.
class SkippedEntries
{
public:
    static constexpr qsizetype DefaultKept = 100000;

    explicit SkippedEntries(qsizetype kept = DefaultKept);

    void add(const QString &path, SkipReason reason);
    void clear();

    // The first kept() entries, in the order they were added.
    const std::vector<SkippedEntry> &entries() const { return m_entries; }
    qsizetype kept() const { return m_kept; }
    // Every entry added, held or not.
    qint64 total() const { return m_total; }
    qint64 count(SkipReason reason) const { return m_counts[size_t(reason)]; }
    // Added but not held.
    qint64 dropped() const { return m_total - qint64(m_entries.size()); }
    bool isEmpty() const { return m_total == 0; }

private:
    qsizetype m_kept;
    std::vector<SkippedEntry> m_entries;
    std::array<qint64, SkipReasonCount> m_counts{};
    qint64 m_total = 0;
};
