#pragma once

#include <QString>
#include <QtGlobal>

// Opening a regular file for reading without blocking: the one way the engine's scans and the
// text file's reads open a file. Not a folder, FIFO, device or pipe, which would block or
// never end. Another program's open handle on the file does not stop it where the system
// allows sharing (on Windows: reading, writing and deleting are shared).
namespace RegularFile {

#ifdef Q_OS_WIN
using Handle = void *; // a HANDLE
inline constexpr Handle NoFile = nullptr;
#else
using Handle = int; // a descriptor
inline constexpr Handle NoFile = -1;
#endif

enum class Failure {
    None,
    Missing,    // no such file or folder on the way
    Denied,     // the system refused access
    NotRegular, // a folder, FIFO, device, pipe or console
    Other,
};

struct Opened
{
    Handle handle = NoFile;
    qint64 size = 0; // the size the file had when opened
    Failure failure = Failure::Other;
};

// How the kind is found. AtHandle: the file is opened (without waiting, so a FIFO does not
// block) and its handle asked, one call fewer, as a search of many files wants. PathFirst
// (POSIX): the path is asked before it is opened too, so a device is never opened at all (its
// open may act, a tape rewinds); the handle is asked still, for a path swapped meanwhile.
enum class Look { AtHandle, PathFirst };

Opened openForReading(const QString &path, Look look = Look::AtHandle);
void close(Handle file);

// Fills to with up to n bytes of the file from offset. The count read, -1 on an error; less
// than n means the file ended. A read that stops at endHint (the size the file had when
// opened; -1 for none) short of n is taken as the end without asking again: a regular file
// reads short only at its end. Positioned, so threads may read one handle at once.
qint64 readFully(Handle file, char *to, qint64 n, qint64 endHint, qint64 offset);

} // namespace RegularFile
