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

#ifdef Q_OS_UNIX
// open(2) and stat(2) (links followed) for native paths of any length: a path longer than the
// system takes is reached by opening its folders one piece at a time (openat), so folders
// deeper than PATH_MAX can be read. -1 with errno set on failure.
int open(const QByteArray &native, int flags);
int stat(const QByteArray &native, struct stat &st);
// The calling thread keeps the descriptors of the last long path's folders for the next
// call (two at most); this closes them, so that nothing stays open between searches (an
// open folder keeps its file system busy).
void releaseKeptFolders();
#endif

} // namespace NativePath
