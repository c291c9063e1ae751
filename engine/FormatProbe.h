#pragma once

#include "CTextFile.h"
#include "FileReading.h"

#include <QByteArrayView>

#include <optional>

// How a file that is not searched in its raw bytes is decoded: the choice the text file
// component makes for the whole file (EncodingChoice), from the only bytes that choice reads,
// the file's first bytes and a sample that begins near its first telling byte.
namespace FormatProbe {

struct Choice
{
    TextFormat format;
    qint64 textStart = 0; // where the text begins, after a BOM
};

// file: the open file. telling: the offset of its first byte above 0x7F or ESC (after a UTF-8
// BOM), -1 when it has none. held: the file's first bytes when they are in memory already
// (they are not read again); whole: they are the whole file. No choice when a read fails.
std::optional<Choice> choose(FileReading::Handle file, qint64 telling, QByteArrayView held, bool whole);

} // namespace FormatProbe
