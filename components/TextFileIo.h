#pragma once

#include <QByteArray>
#include <QString>

// The file-system side of CTextFile: reading a regular file whole and replacing a file safely.
namespace TextFileIo {

// Reads the whole content of the regular file at path (links followed). False for a missing or
// unreadable file, a folder, and anything that is not a regular file (a FIFO, device or socket
// is never opened, so reading never blocks), and when memory does not suffice. On Windows the
// file is opened sharing reading, writing and deletion, so a file another program holds open
// is read unless that program shares nothing.
bool readRegularFile(const QString &path, QByteArray &bytes);

enum class ReadResult { Read, Failed, TooLarge };
// readRegularFile that never holds more than a page above maxBytes: TooLarge (bytes empty)
// for a file whose size is above maxBytes, refused before it is read, and for one that turns
// out longer while it is read (it grew, or tells no size, as files under /proc do).
ReadResult readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes);

// Why a save failed.
enum class WriteError {
    None,
    ReadOnlyFile,   // the file may not be written (permission bits, read-only mount, immutable)
    ReadOnlyFolder, // a new file's folder is read-only, or no place is left for the old content
    DiskFull,       // no space or quota left (or a file size limit)
    Gone,           // the file or its folder has been removed
    NotRegularFile, // a folder, FIFO, device or socket
    InUse,          // another program holds the file open without letting others write it
    Other,
};
// One line that tells the user what error means (empty for None).
QString describe(WriteError error);

// Writes bytes to the file at path (or creates it) so that nothing about the file changes but
// its content: a link stays a link and the file it names is written. Where a new file renamed
// over the original keeps owner, group, mode (set-id bits too), extended attributes and ACLs,
// and the file has one name, that is how it is written. Otherwise (more names, a folder the
// user may not write, an owner or attribute the user cannot give a new file) it is written in
// place, after a synced copy of the old content is kept beside it (or in the user's temp
// folder when its own folder is read-only), and that copy is removed once the new content is
// synced. On failure the file keeps its old content.
//
// On Windows the new content goes to a hidden temporary file beside the original, flushed, and
// ReplaceFileW puts it in the original's place (attributes, security descriptor, creation time
// and alternate streams carried over); a file with more names, or one that cannot be replaced
// so, is written in place as above. The read-only attribute refuses the save (ReadOnlyFile),
// and so does a file another program holds open without sharing writes (InUse).
WriteError replaceFile(const QString &path, const QByteArray &bytes);

} // namespace TextFileIo
