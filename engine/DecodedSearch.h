#pragma once

#include "BufferPool.h"
#include "FileReading.h"
#include "HitBatch.h"
#include "SearchKey.h"
#include "StreamTextScanner.h"
#include "TextDecoder.h"

#include <QString>

struct TextFormat;

// Searches a file's text while it is decoded, a piece of its bytes at a time, in the file's
// encoding: the decoder carries its state from piece to piece (a character or an escape
// sequence cut between pieces, ISO-2022 shifts), so a file of any size and encoding gives
// the occurrences of its whole decoded text, holding about one piece at a time.
class DecodedSearch
{
public:
    // file: the open file, owned by the caller and read at offsets from textStart on. fileSize:
    // its size when opened (a hint).
    DecodedSearch(FileReading::Handle file, qint64 textStart, qint64 fileSize, const TextFormat &format, const SearchKey &key);
    ~DecodedSearch();
    DecodedSearch(const DecodedSearch &) = delete;
    DecodedSearch &operator=(const DecodedSearch &) = delete;

    // The whole file, already read (size bytes from offset 0): searched without reading again.
    void adoptWhole(BufferPool::Buffer buffer, qint64 size);
    // Decodes at most one piece and appends up to maxHits occurrences; false when done.
    bool step(HitBatch &hits, int maxHits);
    // false when the file could not be read at all.
    bool readOk() const { return m_readOk; }
    qint64 bytesHeld() const;
    qint64 abandonedLines() const { return m_scanner.abandonedLines(); }

    // Bytes decoded at a time: one piece of this size and its text is all a file holds.
    static constexpr qint64 PieceBytes = 256 * 1024;

private:
    void feedPiece();
    void takeHits(HitBatch &hits, int &produced, int maxHits);

    const FileReading::Handle m_file;
    const qint64 m_fileSize;
    qint64 m_offset; // the next byte to decode
    bool m_inputDone = false;
    bool m_readOk = true;
    bool m_readAny = false;

    BufferPool::Buffer m_buffer;
    bool m_whole = false; // m_buffer holds the whole file, m_wholeSize bytes
    qint64 m_wholeSize = 0;

    TextDecoder m_decoder;
    StreamTextScanner m_scanner;

    int m_lastLineIndex = -1;
    const QChar *m_lastLineData = nullptr;
};
