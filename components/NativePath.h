#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// File names are bytes on POSIX systems, and not every byte string is UTF-8. A path becomes text
// losslessly: valid UTF-8 reads as usual, and each byte of an invalid sequence becomes its
// TextEscape unit (U+DC00 + byte), which valid text never holds; toNative gives the very bytes
// back. So two names that differ in one such byte stay two names, and each opens its own file.
// On Windows names are UTF-16 already and pass through unchanged.
namespace NativePath {

// The text of a name or path as the file system gives it.
QString fromNative(QByteArrayView bytes);
// The bytes of a path made by fromNative (any other text: its UTF-8).
QByteArray toNative(QStringView path);

// True when the path holds no escaped byte: its bytes are its UTF-8, as Qt's file classes
// would name it.
bool isUtf8(QStringView path);

// A path as people read it: each escaped byte as \xHH, a control character as \xHH too, and a
// backslash doubled, so that the shown text is one line and still names exactly one path.
// The path itself (not this form) is what opens a file.
QString display(QStringView path);

// The calling thread may keep folders of the last long path it reached open for the next
// call; this closes them, so that nothing stays open between searches (an open folder keeps
// its file system busy). Nothing is kept on Windows, where a long path is reached whole.
void releaseKeptFolders();

#ifdef Q_OS_WIN
// The extended-length form of a path for the wide Win32 calls, which reaches paths longer
// than MAX_PATH: an absolute path with '\\' separators, "." and ".." resolved and repeated
// separators merged, prefixed "\\?\" (a drive path) or "\\?\UNC\" (a share). The names in it
// are kept exactly, trailing dots and spaces too: they are the names the system listed. A
// relative path is made absolute against the working folder first; a path already in that form
// (or a device path "\\.\") is returned unchanged.
QString toWin32Long(const QString &path);
#endif

#ifdef Q_OS_UNIX
// open(2) and stat(2) (links followed) for native paths of any length: a path longer than the
// system takes is reached by opening its folders one piece at a time (openat), so folders
// deeper than PATH_MAX can be read. -1 with errno set on failure.
int open(const QByteArray &native, int flags);
// The calling thread keeps the descriptors of the last long path's folders (two at most)
// until releaseKeptFolders.
int stat(const QByteArray &native, struct stat &st);
#endif

} // namespace NativePath
