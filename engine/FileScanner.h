#pragma once

#include "BufferPool.h"
#include "ByteLineTracker.h"
#include "FileReading.h"
#include "HitBatch.h"
#include "LineWindow.h"
#include "SearchKey.h"
#include "TextCheck.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChunkReader;
class DecodedSearch;

// Finds the occurrences of a keyword in one file, a bounded piece of work at a time, so that
// a caller can hand them on while the rest of the file waits (and the memory a file costs
// stays bounded, however large it is).
//
// The values are those of the file's text as the text file component decodes it. Text that
// is UTF-8 through and through (no ISO-2022 shift either), with a keyword the bytes can show,
// is searched in its raw bytes, and only the lines of occurrences are decoded. Any other file
// is decoded a piece at a time in the encoding the text file component would choose for it
// (from its first bytes and a sample, FormatProbe) and searched as text (DecodedSearch).
class FileScanner
{
public:
    FileScanner(const QString &path, const SearchKey &key);
    ~FileScanner();
    FileScanner(const FileScanner &) = delete;
    FileScanner &operator=(const FileScanner &) = delete;

    // Does one piece of the work (a read of at most one chunk, or up to MaxHitsPerStep
    // occurrences) and appends the occurrences found to hits. false when the file is done.
    // A step is short whatever the file, so a caller can stop between two steps.
    bool step(HitBatch &hits);
    // Called once the file is open and before anything is read from it (not when it cannot be
    // opened): whoever needs to know what the file was then can ask the handle, not the path.
    void setOpened(std::function<void(FileReading::Handle)> opened) { m_opened = std::move(opened); }
    // false when the file could not be opened or read; no occurrences then.
    bool readOk() const { return m_readOk; }
    // True when the file was decoded in the encoding choice's fallback, which could not tell
    // its encoding (EncodingChoice::isFallback).
    bool decodedByFallback() const { return m_decodedByFallback; }
    // The memory the scan holds now: read buffers, decoded text, occurrences held back.
    qint64 bytesHeld() const;
    // Lines whose search the matcher gave up at its work limit, in what this file's scan gave.
    qint64 abandonedLines() const;

    static constexpr int MaxHitsPerStep = 4096;
    // Bytes read at a time; a file up to this size is read once and searched in memory. Text
    // that is decoded is decoded in pieces of at most DecodedSearch::PieceBytes. Settable so
    // that tests reach chunk borders with small files.
    static void setChunkBytes(qint64 bytes);
    static qint64 chunkBytes();

private:
    enum class Phase { Open, Validate, ValidateRest, SearchBytes, SearchText, Done };

    bool open();
    bool readChunk(qint64 keep);
    bool takeChunk(qint64 keep);
    void stopReader();
    void rewind();
    void ensureStreamingBuffer();
    void validateWindow();
    void checkBytes(const char *p, qint64 n);
    bool bytesUsable() const;
    void chooseAfterValidation();
    void chooseWithoutBytes();
    void startTextSearch();
    void startSpeculation();
    bool speculationHolds();
    void validateRest(HitBatch &hits);
    void startByteSearch();
    bool searchWindow(HitBatch &hits);
    int lineOfHit(HitBatch &hits, const ByteWindow &window, qint64 offset, qint64 position, qint64 units);
    bool slideWindow();
    qint64 longestMatchBytes() const;
    void fail();
    void finish();

    QString m_path;
    SearchKey m_key;
    Phase m_phase = Phase::Open;
    bool m_readOk = true;
    bool m_decodedByFallback = false;
    qint64 m_abandonedLines = 0;
    qint64 m_abandonedPending = 0; // of the occurrences held back (m_pending)
    FileReading::Handle m_file = FileReading::NoFile;
    std::function<void(FileReading::Handle)> m_opened;
    qint64 m_fileSize = 0; // as the file system gave it when opened

    BufferPool::Buffer m_buffer;
    qint64 m_keep = 0;  // bytes a window hands on to the next
    qint64 m_ahead = 0; // of them, those after the last offset searched in it
    qint64 m_windowStart = 0; // file offset of m_buffer[0]
    qint64 m_windowSize = 0;
    bool m_atEnd = false;

    TextCheck m_check;
    qint64 m_textStart = 0;
    bool m_wholeInWindow = false;
    // Reads and checks a large file's chunks ahead while it is searched before it passed the check.
    std::unique_ptr<ChunkReader> m_reader;

    std::optional<ByteLineTracker> m_tracker;
    qint64 m_searchFrom = 0;

    std::unique_ptr<DecodedSearch> m_textSearch;

    // A large file searched before all of it passed the UTF-8 check: what is held back.
    bool m_speculating = false;
    HitBatch m_pending;
    qint64 m_pausedAt = 0;
    static constexpr size_t PendingLimit = 16384;
    static constexpr qint64 PendingBytesLimit = 16 * 1024 * 1024;
    // Chunks a file must have left after its first for them to be read on a thread of their own.
    static constexpr qint64 ReadAheadChunks = 4;

    // The line text of the last occurrence: its index within one step's hits, and the bytes
    // of a stretch far into a long line (LineWindow), for the next occurrences it shows.
    std::optional<LineWindow> m_lineWindow;
    int m_lastLineIndex = -1;
    QByteArray m_stretch;
    QByteArray m_lineScratch;
};
