#include "FileScanner.h"

#include "ChunkReader.h"
#include "DecodedSearch.h"
#include "EncodingChoice.h"
#include "FileReading.h"
#include "FormatProbe.h"

#include <QThread>

#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace {

qint64 chunkSize = 4 * 1024 * 1024;

// The UTF-16 units of valid UTF-8 bytes: one per character, two for one above U+FFFF.
qint64 utf16Units(const char *bytes, qsizetype n)
{
    qint64 units = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        units += (b & 0xC0) != 0x80 ? (b >= 0xF0 ? 2 : 1) : 0;
    }
    return units;
}

} // namespace

void FileScanner::setChunkBytes(qint64 bytes)
{
    chunkSize = std::max<qint64>(bytes, 16);
}

qint64 FileScanner::chunkBytes()
{
    return chunkSize;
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
            if (m_atEnd || !bytesUsable())
                chooseAfterValidation();
            else
                startSpeculation(); // a large file: search it while it is still being checked
            break;
        case Phase::ValidateRest:
            validateRest(hits);
            break;
        case Phase::SearchBytes:
            searchWindow(hits);
            break;
        case Phase::SearchText:
            if (!m_textSearch->step(hits, MaxHitsPerStep)) {
                m_readOk = m_textSearch->readOk();
                finish();
            }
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
    m_file = FileReading::openForReading(m_path, m_fileSize);
    if (m_file == FileReading::NoFile) {
        fail();
        return false;
    }
    if (m_opened)
        m_opened(m_file);
    // A window hands on what an occurrence near its end needs: the bytes of the match and of
    // its line text after it, and before it those of a line text that begins LineText::Lead
    // units before the occurrence (LineWindow).
    const KeywordMatcher &matcher = m_key.matcher();
    const qint64 longestUnits = matcher.longestMatchUnits() == KeywordMatcher::UnboundedInLine
        ? qint64(LineText::MaxChars)
        : qint64(matcher.longestMatchUnits());
    m_ahead = std::max(longestMatchBytes(), longestUnits) * 4 + ByteLineTracker::maxLineBytes() + 2;
    m_keep = m_ahead + 3 * LineText::Lead + 4;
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
    const qint64 got = FileReading::readFully(m_file, m_buffer.data.get() + keep, want, endHint < want ? endHint : -1,
                                              m_windowStart + keep);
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

// Ends the reading ahead; reads go on from the end of the window.
void FileScanner::stopReader()
{
    m_reader.reset();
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

void FileScanner::rewind()
{
    m_windowStart = 0;
    m_windowSize = 0;
    m_atEnd = false;
}

void FileScanner::validateWindow()
{
    const char *p = m_buffer.data.get();
    qint64 from = 0;
    if (m_windowStart == 0 && m_windowSize >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
        m_textStart = 3; // the text begins after the BOM
        from = 3;
        m_check.start = 3;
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
    return m_check.searchable(m_key);
}

void FileScanner::chooseAfterValidation()
{
    if (m_check.validator.isComplete() && m_atEnd && bytesUsable()) {
        startByteSearch();
        return;
    }
    chooseWithoutBytes();
}

// The file is not UTF-8, or its bytes cannot show the keyword: it is searched as text, once
// the bytes that choose its encoding have been seen.
void FileScanner::chooseWithoutBytes()
{
    stopReader();
    m_speculating = false;
    m_pending.clear();
    m_abandonedPending = 0;
    if (m_check.telling() < 0 && !m_atEnd) {
        m_phase = Phase::Validate; // all ASCII so far: read on to the first telling byte
        return;
    }
    startTextSearch();
}

void FileScanner::startTextSearch()
{
    m_tracker.reset();
    const bool held = m_windowStart == 0;
    const bool whole = held && m_atEnd;
    const std::optional<FormatProbe::Choice> choice = FormatProbe::choose(
        m_file, m_check.telling(), held ? QByteArrayView(m_buffer.data.get(), m_windowSize) : QByteArrayView(), whole);
    if (!choice) {
        fail();
        return;
    }
    m_decodedByFallback = EncodingChoice::isFallback(choice->format);
    m_textSearch = std::make_unique<DecodedSearch>(m_file, choice->textStart, m_fileSize, choice->format, m_key);
    if (whole)
        m_textSearch->adoptWhole(std::move(m_buffer), m_windowSize);
    else
        BufferPool::give(std::move(m_buffer));
    m_buffer = {};
    m_windowSize = 0;
    m_phase = Phase::SearchText;
}

// A file larger than a chunk is searched as UTF-8 while its later chunks are still checked;
// what it finds is held back until the whole file has passed the check. Held back too much,
// the search waits while the rest of the file is checked, and then goes on where it was.
void FileScanner::startSpeculation()
{
    ensureStreamingBuffer();
    m_tracker.emplace(m_textStart, false);
    m_lineWindow.emplace(m_key.literalText());
    m_searchFrom = m_textStart;
    m_speculating = true;
    m_phase = Phase::SearchBytes;
    // Reading ahead costs a thread and two more buffers: worth it for a file of many chunks,
    // and only with a second processor to run it (on one, the two threads take turns, and
    // handing each chunk over costs more than the reads in one thread).
    if (m_atEnd || m_fileSize - (m_windowStart + m_windowSize) < ReadAheadChunks * chunkSize
        || QThread::idealThreadCount() < 2)
        return;
    try {
        m_reader = std::make_unique<ChunkReader>(m_file, m_windowStart + m_windowSize, m_fileSize, m_keep,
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
    m_abandonedLines += std::exchange(m_abandonedPending, 0);
    m_windowStart = m_pausedAt;
    m_windowSize = 0;
    m_atEnd = false;
    if (!readChunk(0))
        finish();
    else
        m_phase = Phase::SearchBytes;
}

void FileScanner::startByteSearch()
{
    m_tracker.emplace(m_textStart, m_check.validator.isAscii());
    m_lineWindow.emplace(m_key.literalText());
    m_searchFrom = m_textStart;
    m_phase = Phase::SearchBytes;
    if (m_wholeInWindow)
        return;
    ensureStreamingBuffer();
    rewind();
    if (!readChunk(0))
        fail();
}

bool FileScanner::searchWindow(HitBatch &found)
{
    HitBatch &hits = m_speculating ? m_pending : found;
    const ByteWindow window{m_buffer.data.get(), m_windowStart, m_windowSize, m_atEnd};
    const KeywordMatcher &matcher = m_key.matcher();
    const qint64 m = longestMatchBytes();
    // Until the file ends, an occurrence is taken only where the window still holds its line
    // text and the byte after it; the rest comes again at the start of the next window.
    const qint64 limit = m_atEnd ? window.end() : window.end() - m_ahead;
    qint64 searchable = m_atEnd ? window.size : std::max<qint64>(0, limit - window.start + m - 1);
    // Where the next window's search goes on when this one finds nothing more.
    qint64 searchedTo = limit;
    if (!m_atEnd && matcher.longestMatchBytes() == KeywordMatcher::UnboundedInLine) {
        // A match as long as its line is judged on whole lines: the window ends at a line end
        // (only a line longer than the window is cut, at the usual place).
        const qint64 from = std::max(m_searchFrom, window.start) - window.start;
        const qint64 cut = LineText::afterLastLineEnd(window.data, from, limit - window.start);
        if (cut >= 0) {
            searchable = cut;
            searchedTo = window.start + cut;
        }
    }
    for (int produced = 0; produced < MaxHitsPerStep; ++produced) {
        const MatchSpan match = matcher.findInBytes(window.data, size_t(searchable),
                                                    size_t(std::max<qint64>(0, m_searchFrom - window.start)), m_atEnd);
        (m_speculating ? m_abandonedPending : m_abandonedLines) += match.abandonedLines;
        if (!match.found()) {
            if (m_atEnd) {
                if (m_speculating) {
                    if (!speculationHolds())
                        return true;
                    found.append(std::move(m_pending));
                    m_pending.clear();
                    m_abandonedLines += std::exchange(m_abandonedPending, 0);
                    m_speculating = false;
                }
                finish();
                return false;
            }
            m_searchFrom = std::max(m_searchFrom, searchedTo);
            if (!slideWindow())
                return false;
            if (m_speculating) {
                if (!speculationHolds())
                    return true;
                if (m_pending.size() >= PendingLimit || m_pending.footprint() >= PendingBytesLimit) {
                    stopReader();
                    m_pausedAt = m_windowStart;
                    m_phase = Phase::ValidateRest;
                }
            }
            return true;
        }
        const qint64 offset = window.start + match.start;
        m_tracker->advance(window, offset + 1);
        const qint64 position = m_tracker->units() - m_tracker->unitsOfCharAt(window, offset) + 1;
        // Counted through the first code unit of the occurrence, as GetLinePos counts.
        const qint64 column = std::max<qint64>(0, position - m_tracker->lineStartUnits());
        const qint64 units = utf16Units(window.data + match.start, match.length);
        hits.add(m_tracker->lineNo(), column, position, units, lineOfHit(hits, window, offset, position, units));
        m_searchFrom = window.start + matcher.nextSearchFrom(match);
    }
    return true;
}

// The line text of the occurrence at offset (its first unit at position): the one before
// when that shows it, else the line's head or a stretch of the line (LineWindow).
int FileScanner::lineOfHit(HitBatch &hits, const ByteWindow &window, qint64 offset, qint64 position, qint64 units)
{
    const qint64 lineStart = m_tracker->lineStartUnits();
    const qint64 start = m_lineWindow->place(position - 1, units, lineStart);
    if (start < 0 && m_lastLineIndex >= 0)
        return m_lastLineIndex;
    if (start > 0) {
        bool later = false;
        m_stretch = m_tracker->stretchBytes(window, offset, position - 1 - lineStart - start, later).toByteArray();
        if (later)
            m_lineWindow->startedLater();
    }
    if (m_lineWindow->start() > 0) {
        m_lastLineIndex = hits.addLineBytes(m_stretch.constData(), m_stretch.size(), false);
    } else {
        const QByteArrayView line = m_tracker->lineBytes(window, m_lineScratch);
        m_lastLineIndex = hits.addLineBytes(line.data(), line.size(), false);
    }
    return m_lastLineIndex;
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

// The longest match the byte search can give, for the overlap of two windows: a match that
// may run to its line's end is held to the bytes of a line text.
qint64 FileScanner::longestMatchBytes() const
{
    const qsizetype longest = m_key.matcher().longestMatchBytes();
    return longest == KeywordMatcher::UnboundedInLine ? ByteLineTracker::maxLineBytes() : qint64(longest);
}

qint64 FileScanner::bytesHeld() const
{
    // A buffer's size is rounded up to its pool's class; no more than a window of it is used.
    qint64 held = std::min<qint64>(qint64(m_buffer.size), chunkSize + m_keep) + m_pending.footprint()
        + m_stretch.capacity() + m_lineScratch.capacity();
    if (m_reader)
        held += ChunkReader::Ahead * (chunkSize + m_keep);
    if (m_textSearch)
        held += m_textSearch->bytesHeld();
    return held;
}

void FileScanner::fail()
{
    m_readOk = false;
    finish();
}

void FileScanner::finish()
{
    m_reader.reset();
    if (m_textSearch)
        m_abandonedLines += m_textSearch->abandonedLines();
    m_textSearch.reset();
    if (m_file != FileReading::NoFile) {
        FileReading::closeFile(m_file);
        m_file = FileReading::NoFile;
    }
    BufferPool::give(std::move(m_buffer));
    m_buffer = {};
    m_pending.clear();
    m_abandonedPending = 0;
    m_phase = Phase::Done;
}

qint64 FileScanner::abandonedLines() const
{
    return m_abandonedLines + (m_textSearch ? m_textSearch->abandonedLines() : 0);
}
