#pragma once

#include "TextFileIo.h"

#include <functional>

// What the platforms' forms of TextFileIo share.
namespace TextFileIo::detail {

// Gives up to count bytes at offset into data: how many (0 at the end), or -1 on failure.
using ReadAt = std::function<qint64(char *data, qint64 count, qint64 offset)>;

// Reads an open regular file of the told size whole, never holding more than a page above
// maxBytes: TooLarge for a size above maxBytes, refused before it is read, and for a file that
// turns out longer while it is read (it grew, or tells no size, as files under /proc do).
ReadResult readBounded(qint64 size, qint64 maxBytes, QByteArray &bytes, const ReadAt &readAt);

} // namespace TextFileIo::detail
