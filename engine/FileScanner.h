#pragma once

#include "BufferPool.h"
#include "ByteLineTracker.h"
#include "ByteSearcher.h"
#include "HitBatch.h"
#include "SearchKey.h"
#include "TextCheck.h"
#include "TextScanner.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ChunkReader;

// Finds the occurrences of a keyword in one file, a bounded piece of work at a time, so that
// a caller can hand them on while the rest of the file waits (and the memory a file costs
// stays bounded, however large it is).
//
// The values are those of the file's text as the text file component decodes it. Text that
// is UTF-8 (and a keyword the bytes can show) is searched in its raw bytes, and only the lines
// of occurrences are decoded; other encodings are decoded whole and searched as text, up to
// maxDecodedBytes(). A larger file that is not UTF-8 is searched as ISO-8859-1 bytes (one
// character a byte), since finding its legacy encoding needs the whole file in memory. A
// larger file whose bytes cannot show the keyword (beyond Latin-1 in a file that is not
// UTF-8; non-ASCII with letter case ignored; a lone surrogate) has no occurrences.
class FileScanner
{
public:
    FileScanner(const QString &path, const SearchKey &key);
    ~FileScanner();
    FileScanner(const FileScanner &) = delete;
    FileScanner &operator=(const FileScanner &) = delete;

    // Does one piece of the work (a read of at most one chunk, or up to MaxHitsPerStep
    // occurrences) and appends the occurrences found to hits. false when the file is done.
    bool step(HitBatch &hits);
    // false when the file could not be opened or read; no occurrences then.
    bool readOk() const { return m_readOk; }

    static constexpr int MaxHitsPerStep = 4096;
    // Bytes read at a time; a file up to this size is read once and searched in memory.
    // This and the next are settable so that tests reach their limits with small files.
    static void setChunkBytes(qint64 bytes);
    static qint64 chunkBytes();
    // The largest file decoded whole (64 MiB).
    static void setMaxDecodedBytes(qint64 bytes);
    static qint64 maxDecodedBytes();

private:
    enum class Phase { Open, Validate, ValidateRest, DecodeWhole, SearchBytes, SearchText, Done };

    bool open();
    bool readChunk(qint64 keep);
    bool takeChunk(qint64 keep);
    bool stopReader();
    bool rewind();
    void ensureStreamingBuffer();
    void validateWindow();
    void checkBytes(const char *p, qint64 n);
    bool bytesUsable() const;
    bool notUtf8() const;
    void chooseAfterValidation();
    void chooseWithoutBytes();
    void startSpeculation();
    bool speculationHolds();
    void validateRest(HitBatch &hits);
    void startByteSearch(bool latin1);
    bool searchWindow(HitBatch &hits);
    bool slideWindow();
    void decodeWhole();
    void searchText(HitBatch &hits);
    void fail();
    void finish();

    QString m_path;
    SearchKey m_key;
    Phase m_phase = Phase::Open;
    bool m_readOk = true;
    int m_fd = -1;
    qint64 m_fileSize = 0; // as the file system gave it when opened

    BufferPool::Buffer m_buffer;
    qint64 m_keep = 0; // bytes a window hands on to the next
    qint64 m_windowStart = 0; // file offset of m_buffer[0]
    qint64 m_windowSize = 0;
    bool m_atEnd = false;

    TextCheck m_check;
    qint64 m_textStart = 0;
    bool m_wholeInWindow = false;
    // Reads and checks a large file's chunks ahead while it is searched before it passed the check.
    std::unique_ptr<ChunkReader> m_reader;

    std::optional<ByteSearcher> m_searcher;
    std::optional<ByteLineTracker> m_tracker;
    qint64 m_searchFrom = 0;

    std::optional<TextScanner> m_textScanner;

    // A large file searched before all of it passed the UTF-8 check: what is held back.
    bool m_speculating = false;
    HitBatch m_pending;
    qint64 m_pausedAt = 0;
    static constexpr size_t PendingLimit = 16384;
    // Chunks a file must have left after its first for them to be read on a thread of their own.
    static constexpr qint64 ReadAheadChunks = 4;

    // The line of the last occurrence within one step, for the next on the same line.
    qint64 m_lastLineStart = -1;
    int m_lastLineIndex = -1;
    const QChar *m_lastLineData = nullptr;
    QByteArray m_lineScratch;
};
