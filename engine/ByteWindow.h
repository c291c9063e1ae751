#pragma once

#include <QtGlobal>

// A stretch of a file's bytes held in memory: data[0] is the byte at offset start.
struct ByteWindow
{
    const char *data = nullptr;
    qint64 start = 0;
    qint64 size = 0;
    bool atEnd = false; // the file ends with this window

    qint64 end() const { return start + size; }
    const char *at(qint64 offset) const { return data + (offset - start); }
    bool holds(qint64 offset) const { return offset >= start && offset < end(); }
};
