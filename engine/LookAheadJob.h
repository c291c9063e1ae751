#pragma once

#include "FileScanner.h"
#include "Hit.h"

#include <QString>

#include <memory>
#include <vector>

// One piece of look-ahead work: listing a folder, or scanning a file whose name matched.
// Jobs are ordered by their place in the walk (key), which is how the workers pick them.
// Every field but the constant ones is guarded by the pipeline's mutex.
struct LookAheadJob
{
    enum class Kind { List, Scan };
    // Pending: waits in the queue; Running: a worker or the replay works on it; Parked: a scan
    // with enough occurrences waiting, left for the replay to go on with; Done: finished.
    enum class State { Pending, Running, Parked, Done };

    struct Child
    {
        QString path;
        int kind = 0;
        std::shared_ptr<LookAheadJob> job; // a folder's listing, a matching file's scan, or none
    };

    LookAheadJob(Kind k, QString p, std::vector<quint32> order)
        : kind(k)
        , path(std::move(p))
        , key(std::move(order))
    {
    }

    const Kind kind;
    const QString path;
    const std::vector<quint32> key; // the indices of the walk down to this entry

    State state = State::Pending;
    bool ownedByReplay = false; // the replay took it over; no worker touches it again
    bool released = false;      // the replay is done with it; further results are dropped
    qint64 charge = 0;          // bytes of results that count against the look-ahead budget
    bool countedAhead = false;  // counts as a job held ahead of the replay

    // List
    bool listOk = false;
    std::vector<Child> children;

    // Scan
    std::unique_ptr<FileScanner> scanner;
    std::vector<Hit> hits; // found, not yet taken by the replay
    bool readOk = true;
};
