#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

// Tells the replay cheaply that nothing changed in a folder the look-ahead read, so that the
// files found ahead in it need not be looked at again at their turn (a stat per file costs the
// replay more than the rest of its work on a file). Where the system cannot watch a folder
// (not Linux, no inotify left, a limit reached) every folder counts as changed, and the
// caller compares identities as it would without this. Windows is such a system on purpose:
// its folder change notices tell of a write to a file only once the folder's entry for it is
// brought up to date, which NTFS does lazily (often at the writer's close), so a quiet folder
// would not prove an unchanged file there.
class LookAheadWatch
{
public:
    LookAheadWatch();
    ~LookAheadWatch();
    LookAheadWatch(const LookAheadWatch &) = delete;
    LookAheadWatch &operator=(const LookAheadWatch &) = delete;

    // Before a folder is listed (any thread): watches it for changes of its entries and of
    // the files in it (followLink: through a link to it, as the root is walked). The folder's
    // token, -1 when it is not watched.
    int watch(const QString &folder, bool followLink);
    // The replay: true when no change at all has come from the folder since it was watched.
    // Changes a handler made show here as soon as it returns: the system queues them at once.
    // handlersRan counts the runs of code that may have written files (handlers other than the
    // window's own, the event loop): while it stands, the queue read at its last value still
    // tells of every change this process made, and other programs' changes, made at no point
    // this process could be ordered with, are seen at its next step (a slice of the event
    // loop, some milliseconds, later).
    bool quiet(int token, quint64 handlersRan);
    // The replay is done with the folder. The watch is removed later, by removeLeft: removing
    // one takes the group's lock that every watch being added takes too, and costs the replay
    // more than its whole turn check of a file.
    void unwatch(int token);
    // Any thread but the replay's (a worker between its jobs): removes the watches the replay
    // is done with. Cheap when there are none.
    void removeLeft();
    // Watches left are handed over in batches of this many.
    static constexpr size_t LeftBatch = 64;

private:
    void drain();

    int m_fd = -1;
    bool m_overflowed = false;
    std::optional<quint64> m_drainedAt; // handlersRan at the last read of the queue
    std::unordered_set<int> m_changed; // the replay's: tokens of folders that saw a change
    std::vector<int> m_leaving;        // the replay's: left, not yet handed over
    std::mutex m_leftMutex;
    std::vector<int> m_left; // handed over, to remove
    std::atomic<bool> m_anyLeft = false;
};
