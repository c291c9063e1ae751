#include "FileScanner.h"

#include "CTextFile.h"
#include "ChunkReader.h"
#include "FileReading.h"
#include "NativePath.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

qint64 chunkSize = 4 * 1024 * 1024;
qint64 maxDecoded = 64 * 1024 * 1024;

#ifdef Q_OS_UNIX
int openForReading(const QString &path, qint64 &size)
{
    // O_NONBLOCK: opening a FIFO put in place of a file would otherwise wait for a writer
    // (reads of a regular file are not affected by it).
    const int fd = NativePath::open(NativePath::toNative(path), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    // Only a regular file is read: a FIFO or a device would block or never end.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = qint64(st.st_size);
    return fd;
}

bool seekTo(int fd, qint64 offset)
{
    return ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}

bool seekToStart(int fd)
{
    return seekTo(fd, 0);
}

void closeFile(int fd)
{
    ::close(fd);
}
#endif

} // namespace

void FileScanner::setChunkBytes(qint64 bytes)
{
    chunkSize = std::max<qint64>(bytes, 16);
}

qint64 FileScanner::chunkBytes()
{
    return chunkSize;
}

void FileScanner::setMaxDecodedBytes(qint64 bytes)
{
    maxDecoded = std::max<qint64>(bytes, 0);
}

qint64 FileScanner::maxDecodedBytes()
{
    return maxDecoded;
}

FileScanner::FileScanner(const QString &path, const SearchKey &key)
    : m_path(path)
    , m_key(key)
{
}

FileScanner::~FileScanner()
{
    finish();
}

bool FileScanner::step(HitBatch &hits)
{
    m_lastLineIndex = -1; // lines are shared within one batch
    m_lastLineData = nullptr;
    try {
        switch (m_phase) {
        case Phase::Open:
            if (!open())
                break;
            m_phase = Phase::Validate;
            [[fallthrough]];
        case Phase::Validate:
            if (m_windowStart + m_windowSize > 0)
                ensureStreamingBuffer(); // more than the first read: a large file
            if (!readChunk(0)) {
                fail();
                break;
            }
            validateWindow();
            if (!m_check.validator.isValid() || m_atEnd)
                chooseAfterValidation();
            else if (bytesUsable())
                startSpeculation(); // a large file: search it while it is still being checked
            break;
        case Phase::ValidateRest:
            validateRest(hits);
            break;
        case Phase::DecodeWhole:
            decodeWhole();
            break;
        case Phase::SearchBytes:
            searchWindow(hits);
            break;
        case Phase::SearchText:
            searchText(hits);
            break;
        case Phase::Done:
            break;
        }
    } catch (const std::bad_alloc &) {
        // Memory ran out for this file: it ends here, with the occurrences found so far.
        finish();
    }
    return m_phase != Phase::Done;
}

bool FileScanner::open()
{
    if (m_key.isEmpty()) {
        finish(); // no keyword, no occurrence: the file need not be read
        return false;
    }
    m_fd = openForReading(m_path, m_fileSize);
    if (m_fd < 0) {
        fail();
        return false;
    }
    m_keep = qint64(std::max(m_key.needle().size(), m_key.pattern().size()) * 4) + ByteLineTracker::maxLineBytes() + 2;
    // A file smaller than a chunk is read whole into a buffer of about its size (and a byte
    // more, to see it end); a larger one streams through a chunk and what a window hands on.
    m_buffer = BufferPool::take(size_t(m_fileSize < chunkSize ? m_fileSize + 1 : chunkSize + m_keep));
    return true;
}

// Moves the last keep bytes of the window to the front and reads on after them.
bool FileScanner::readChunk(qint64 keep)
{
    keep = std::min(keep, m_windowSize);
    if (m_reader)
        return takeChunk(keep);
    if (keep > 0)
        std::memmove(m_buffer.data.get(), m_buffer.data.get() + (m_windowSize - keep), size_t(keep));
    m_windowStart += m_windowSize - keep;
    m_windowSize = keep;
    const qint64 room = qint64(m_buffer.size) - keep;
    const qint64 want = std::min(room, chunkSize);
    const qint64 endHint = m_fileSize - m_windowStart - keep;
    const qint64 got = readFully(m_fd, m_buffer.data.get() + keep, want, endHint < want ? endHint : -1);
    if (got < 0)
        return false;
    m_windowSize += got;
    m_atEnd = got < want;
    return true;
}

// As readChunk, with a chunk the reader thread has read and checked: the kept bytes go in
// front of it, and its buffer becomes the window's.
bool FileScanner::takeChunk(qint64 keep)
{
    ChunkReader::Chunk chunk = m_reader->next();
    if (chunk.failed) {
        BufferPool::give(std::move(chunk.buffer));
        return false;
    }
    char *to = chunk.buffer.data.get();
    if (keep < m_keep)
        std::memmove(to + keep, to + m_keep, size_t(chunk.size));
    if (keep > 0)
        std::memcpy(to, m_buffer.data.get() + (m_windowSize - keep), size_t(keep));
    m_reader->recycle(std::move(m_buffer));
    m_buffer = std::move(chunk.buffer);
    m_windowStart += m_windowSize - keep;
    m_windowSize = keep + chunk.size;
    m_atEnd = chunk.atEnd;
    m_check = std::move(chunk.check);
    return true;
}

// Ends the reading ahead; the file's offset is then at the end of the window again.
bool FileScanner::stopReader()
{
    if (!m_reader)
        return true;
    m_reader.reset();
    return seekTo(m_fd, m_windowStart + m_windowSize);
}

// A file larger than its buffer (it grew since it was opened) streams through a full one.
void FileScanner::ensureStreamingBuffer()
{
    const size_t want = size_t(chunkSize + m_keep);
    if (m_buffer.size >= want)
        return;
    BufferPool::Buffer bigger = BufferPool::take(want);
    std::memcpy(bigger.data.get(), m_buffer.data.get(), size_t(m_windowSize));
    BufferPool::give(std::move(m_buffer));
    m_buffer = std::move(bigger);
}

bool FileScanner::rewind()
{
    if (!seekToStart(m_fd))
        return false;
    m_windowStart = 0;
    m_windowSize = 0;
    m_atEnd = false;
    return true;
}

void FileScanner::validateWindow()
{
    const char *p = m_buffer.data.get();
    qint64 from = 0;
    if (m_windowStart == 0 && m_windowSize >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
        m_textStart = 3; // the text begins after the BOM
        from = 3;
    }
    if (m_windowStart == 0)
        checkBytes(p + from, m_windowSize - from);
    else
        checkBytes(p, m_windowSize);
    m_wholeInWindow = m_windowStart == 0 && m_atEnd;
}

// Feeds bytes that follow those checked before to the UTF-8 check, and looks for characters
// that fold to a letter of the keyword.
void FileScanner::checkBytes(const char *p, qint64 n)
{
    m_check.feed(p, n, m_key);
}

bool FileScanner::bytesUsable() const
{
    return m_key.searchesBytes() && !m_check.hasFoldingChar && m_check.validator.isValid();
}

bool FileScanner::notUtf8() const
{
    return !m_check.validator.isValid() || (m_atEnd && !m_check.validator.isComplete());
}

void FileScanner::chooseAfterValidation()
{
    if (m_check.validator.isComplete() && m_atEnd && bytesUsable()) {
        startByteSearch(false);
        return;
    }
    chooseWithoutBytes();
}

// The file is not UTF-8, or its bytes cannot show the keyword.
void FileScanner::chooseWithoutBytes()
{
    if (!stopReader()) {
        fail();
        return;
    }
    m_speculating = false;
    m_pending.clear();
    const qint64 size = std::max(m_fileSize, m_windowStart + m_windowSize);
    if (size <= maxDecoded) {
        m_phase = Phase::DecodeWhole;
        if (m_wholeInWindow)
            decodeWhole(); // nothing more to read
        return;
    }
    if (notUtf8() && m_key.searchesLatin1()) {
        m_textStart = 0;
        startByteSearch(true);
        return;
    }
    finish();
}

// A file larger than a chunk is searched as UTF-8 while its later chunks are still checked;
// what it finds is held back until the whole file has passed the check. Held back too much,
// the search waits while the rest of the file is checked, and then goes on where it was.
void FileScanner::startSpeculation()
{
    ensureStreamingBuffer();
    m_searcher.emplace(m_key.needle(), m_key.ignoreCase(), m_key.needleFilter());
    m_tracker.emplace(m_textStart, false, false);
    m_searchFrom = m_textStart;
    m_speculating = true;
    m_phase = Phase::SearchBytes;
    // Reading ahead costs a thread and two more buffers: worth it for a file of many chunks.
    if (m_atEnd || m_fileSize - (m_windowStart + m_windowSize) < ReadAheadChunks * chunkSize)
        return;
    try {
        m_reader = std::make_unique<ChunkReader>(m_fd, m_windowStart + m_windowSize, m_fileSize, m_keep,
                                                 chunkSize, m_check, m_key);
    } catch (const std::system_error &) {
        m_reader.reset(); // no thread to be had: the file is read and checked here
    }
}

// After each window of a speculative search: what the check found so far decides.
bool FileScanner::speculationHolds()
{
    if (!bytesUsable() || (m_atEnd && !m_check.validator.isComplete())) {
        chooseWithoutBytes();
        return false;
    }
    return true;
}

void FileScanner::validateRest(HitBatch &hits)
{
    if (!readChunk(0)) {
        fail();
        return;
    }
    checkBytes(m_buffer.data.get(), m_windowSize);
    if (!m_check.validator.isValid()) {
        chooseWithoutBytes();
        return;
    }
    if (!m_atEnd)
        return;
    if (!speculationHolds())
        return;
    // The whole file is UTF-8: what was held back goes out, and the search goes on.
    m_speculating = false;
    hits.append(std::move(m_pending));
    m_pending.clear();
    if (!seekTo(m_fd, m_pausedAt)) {
        finish();
        return;
    }
    m_windowStart = m_pausedAt;
    m_windowSize = 0;
    m_atEnd = false;
    if (!readChunk(0))
        finish();
    else
        m_phase = Phase::SearchBytes;
}

void FileScanner::startByteSearch(bool latin1)
{
    m_searcher.emplace(latin1 ? m_key.latin1Needle() : m_key.needle(), m_key.ignoreCase(),
                       latin1 ? m_key.latin1Filter() : m_key.needleFilter());
    m_tracker.emplace(m_textStart, latin1, !latin1 && m_check.validator.isAscii());
    m_searchFrom = m_textStart;
    m_phase = Phase::SearchBytes;
    if (m_wholeInWindow)
        return;
    ensureStreamingBuffer();
    if (!(rewind() && readChunk(0)))
        fail();
}

bool FileScanner::searchWindow(HitBatch &found)
{
    HitBatch &hits = m_speculating ? m_pending : found;
    const ByteWindow window{m_buffer.data.get(), m_windowStart, m_windowSize, m_atEnd};
    const qint64 m = qint64(m_searcher->size());
    // Until the file ends, an occurrence is taken only where the window still holds its line
    // text and the byte after it; the rest comes again at the start of the next window.
    const qint64 limit = m_atEnd ? window.end() : window.end() - m_keep;
    const qint64 searchable = m_atEnd ? window.size : std::max<qint64>(0, limit - window.start + m - 1);
    for (int produced = 0; produced < MaxHitsPerStep; ++produced) {
        const std::ptrdiff_t at = m_searcher->find(window.data, size_t(searchable),
                                                   size_t(std::max<qint64>(0, m_searchFrom - window.start)));
        if (at < 0) {
            if (m_atEnd) {
                if (m_speculating) {
                    if (!speculationHolds())
                        return true;
                    found.append(std::move(m_pending));
                    m_pending.clear();
                    m_speculating = false;
                }
                finish();
                return false;
            }
            m_searchFrom = std::max(m_searchFrom, limit);
            if (!slideWindow())
                return false;
            if (m_speculating) {
                if (!speculationHolds())
                    return true;
                if (m_pending.size() >= PendingLimit) {
                    if (!stopReader()) {
                        finish();
                        return false;
                    }
                    m_pausedAt = m_windowStart;
                    m_phase = Phase::ValidateRest;
                }
            }
            return true;
        }
        const qint64 offset = window.start + at;
        m_tracker->advance(window, offset + 1);
        const qint64 position = m_tracker->units() - m_tracker->unitsOfCharAt(window, offset) + 1;
        // Counted through the first code unit of the occurrence, as GetLinePos counts.
        const qint64 column = std::max<qint64>(0, position - m_tracker->lineStartUnits());
        if (m_lastLineIndex < 0 || m_lastLineStart != m_tracker->lineStart()) {
            const QByteArrayView line = m_tracker->lineBytes(window, m_lineScratch);
            m_lastLineIndex = hits.addLineBytes(line.data(), line.size(), m_tracker->isLatin1());
            m_lastLineStart = m_tracker->lineStart();
        }
        hits.add(m_tracker->lineNo(), column, position, m_lastLineIndex);
        m_searchFrom = offset + 1;
    }
    return true;
}

bool FileScanner::slideWindow()
{
    const ByteWindow window{m_buffer.data.get(), m_windowStart, m_windowSize, m_atEnd};
    const qint64 newStart = window.end() - m_keep;
    if (newStart > window.start) {
        m_tracker->advance(window, newStart);
        m_tracker->keepLineHead(window, newStart);
    }
    const qint64 kept = std::min(m_keep, m_windowSize);
    const bool checked = m_reader != nullptr; // the reader checks what it reads
    if (!readChunk(m_keep)) {
        finish(); // a read that fails half-way ends the file with what it gave
        return false;
    }
    if (m_speculating && !checked)
        checkBytes(m_buffer.data.get() + kept, m_windowSize - kept);
    return true;
}

void FileScanner::decodeWhole()
{
    QByteArray bytes;
    if (m_wholeInWindow) {
        bytes = QByteArray::fromRawData(m_buffer.data.get(), qsizetype(m_windowSize));
    } else {
        if (!seekToStart(m_fd)) {
            fail();
            return;
        }
        // Read to the end, but no further than the limit: a file that grew meanwhile is cut.
        bytes.resize(qsizetype(std::min(m_fileSize, maxDecoded)));
        qint64 got = readFully(m_fd, bytes.data(), bytes.size());
        while (got == bytes.size() && bytes.size() < maxDecoded) {
            const qsizetype old = bytes.size();
            bytes.resize(std::min<qsizetype>(old * 2 + 4096, maxDecoded));
            const qint64 more = readFully(m_fd, bytes.data() + old, bytes.size() - old);
            if (more < 0) {
                got = -1;
                break;
            }
            got = old + more;
        }
        if (got < 0) {
            fail();
            return;
        }
        bytes.truncate(qsizetype(got));
    }
    const QString text = CTextFile::decode(bytes);
    finish(); // the text is all that is needed now
    m_textScanner.emplace(text, m_key);
    m_phase = Phase::SearchText;
}

void FileScanner::searchText(HitBatch &hits)
{
    Hit hit;
    for (int produced = 0; produced < MaxHitsPerStep; ++produced) {
        if (!m_textScanner->next(hit)) {
            m_textScanner.reset();
            m_phase = Phase::Done;
            return;
        }
        if (m_lastLineIndex < 0 || hit.lineText.constData() != m_lastLineData) {
            m_lastLineIndex = hits.addLineText(hit.lineText);
            m_lastLineData = hit.lineText.constData();
        }
        hits.add(hit.line, hit.column, hit.position, m_lastLineIndex);
    }
}

void FileScanner::fail()
{
    m_readOk = false;
    finish();
}

void FileScanner::finish()
{
    m_reader.reset();
    if (m_fd >= 0) {
        closeFile(m_fd);
        m_fd = -1;
    }
    BufferPool::give(std::move(m_buffer));
    m_buffer = {};
    m_pending.clear();
    m_phase = Phase::Done;
}
