#pragma once

#include "FileScanner.h"
#include "HitBatch.h"
#include "LookAheadIdentity.h"

#include <QString>
#include <QVarLengthArray>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// One piece of look-ahead work: listing a folder, or scanning a file whose name matched.
// Jobs are ordered by their place in the walk (key), which is how the workers pick them.
// The results are written by whoever works on the job and read by the replay once state is
// Done (the store of Done publishes them); partial occurrences of a scan still running are
// handed over under the pipeline's mutex (deposited).
struct LookAheadJob
{
    enum class Kind { List, Scan };
    // Pending: waits in the queue; Running: a worker or the replay works on it; Parked: a scan
    // with enough occurrences waiting, left for the replay to go on with; Done: finished.
    enum class State { Pending, Running, Parked, Done };

    struct Child
    {
        QString name;
        int kind = 0;
        std::shared_ptr<LookAheadJob> job; // a folder's listing, a matching file's scan, or none
    };
    // The indices of the walk down to an entry; compared as a whole, they order the walk.
    using Key = QVarLengthArray<quint32, 12>;

    LookAheadJob(Kind k, QString p, Key order)
        : kind(k)
        , path(std::move(p))
        , key(std::move(order))
    {
    }

    const Kind kind;
    const QString path;
    const Key key;

    std::atomic<State> state = State::Pending;
    bool ownedByReplay = false;          // the replay took it over; no worker touches it again
    std::atomic<bool> released = false; // the replay is done with it; further results are dropped
    std::atomic<qint64> charge = 0;      // bytes of results counted against the look-ahead budget
    std::atomic<bool> countedAhead = false; // counts as a job held ahead of the replay
    bool deposited = false;              // occurrences were handed over before the scan ended
    int listedBy = -1;                   // the worker whose allocations the listing holds, -1: the replay
    int watch = -1;                      // the watch of the folder (a listing's own, a scan's folder's)
    bool listedNoLink = false;           // a scan's file, listed as no link (CFile::Entry::knownNoLink)
    // The entry as it was when first read; published by identityKnown (a listing's by Done).
    LookAheadIdentity identity;
    std::atomic<bool> identityKnown = false;

    // List
    bool listOk = false;
    std::vector<Child> children;

    // Scan
    std::unique_ptr<FileScanner> scanner; // while the scan goes on
    HitBatch hits; // found, not yet taken by the replay (under the mutex once deposited)
    bool readOk = true;
    bool decodedByFallback = false; // FileScanner::decodedByFallback, with readOk
    qint64 abandonedLines = 0;      // FileScanner::abandonedLines, with readOk
    // Parts of charge: the running scan's (its buffers and what it found and still holds), kept
    // by whoever scans; and the occurrences the replay took and is still reporting.
    qint64 scanCharged = 0;
    qint64 replayHeld = 0;
};
