#pragma once

#include <QByteArray>
#include <QString>

// The file-system side of CTextFile: reading a regular file whole and replacing a file safely.
namespace TextFileIo {

// Reads the whole content of the regular file at path (links followed). False for a missing or
// unreadable file, a folder, and anything that is not a regular file (a FIFO, device or socket
// is never opened, so reading never blocks), and when memory does not suffice.
bool readRegularFile(const QString &path, QByteArray &bytes);

enum class ReadResult { Read, Failed, TooLarge };
// readRegularFile that never holds more than a page above maxBytes: TooLarge (bytes empty)
// for a file whose size is above maxBytes, refused before it is read, and for one that turns
// out longer while it is read (it grew, or tells no size, as files under /proc do).
ReadResult readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes);

// True when the user may write the file or folder at path. The permission bits count for root
// too: a file or folder without any write bit is read-only to everybody, as the user marked it.
bool mayWrite(const QString &path);

// Replaces the file at path (or creates it) with bytes through a temporary file in the same
// folder renamed over it, keeping the file's permissions (and owner, where allowed). False, and
// the original left as it was, when the file is read-only or not a regular file, the folder is
// missing or read-only, or writing fails (disk full, folder removed).
bool replaceFile(const QString &path, const QByteArray &bytes);

} // namespace TextFileIo
