#pragma once

#include "RegularFile.h"

#include <QString>
#include <QtGlobal>

// The one place the engine touches the platform's file API: a file opened for reading and
// read at offsets. Reads are positioned, so one handle serves threads that read it at
// different offsets at once (ChunkReader ahead, the scan behind), and there is no file
// position to keep in step.
namespace FileReading {

using Handle = RegularFile::Handle;
inline constexpr Handle NoFile = RegularFile::NoFile;

// Opens a regular file for reading (RegularFile::openForReading) and gives its size as it is
// now; NoFile when that cannot be done.
inline Handle openForReading(const QString &path, qint64 &size)
{
    const RegularFile::Opened opened = RegularFile::openForReading(path);
    if (opened.handle != NoFile)
        size = opened.size;
    return opened.handle;
}
inline void closeFile(Handle file)
{
    RegularFile::close(file);
}

inline qint64 readFully(Handle file, char *to, qint64 n, qint64 endHint, qint64 offset)
{
    return RegularFile::readFully(file, to, n, endHint, offset);
}

} // namespace FileReading
