/*
 * Hands out the occurrences in a file's decoded text batch by batch. A step first takes what the
 * scanner still has, and only if the batch has room does it decode one more piece and take again.
 * Bytes come from the file or from an adopted buffer, and m_offset is the position in either.
 */
#include "DecodedSearch.h"

#include "CTextFile.h"
#include "FileScanner.h"

DecodedSearch::DecodedSearch(FileReading::Handle file, qint64 textStart, qint64 fileSize, const TextFormat &format,
                             const SearchKey &key)
    : m_file(file)
    , m_fileSize(fileSize)
    , m_offset(textStart)
    , m_decoder(format.encoding)
    , m_scanner(key)
{
}

DecodedSearch::~DecodedSearch()
{
    BufferPool::give(std::move(m_buffer));
}

// Has to come before the first step, while m_offset is still the text start, which indexes this
// buffer just as it does the file.
void DecodedSearch::adoptWhole(BufferPool::Buffer buffer, qint64 size)
{
    BufferPool::give(std::move(m_buffer));
    m_buffer = std::move(buffer);
    m_whole = true;
    m_wholeSize = size;
}

bool DecodedSearch::step(HitBatch &hits, int maxHits)
{
    m_lastLineIndex = -1; // a line text is shared within one batch
    m_lastLineData = nullptr;
    int produced = 0;
    takeHits(hits, produced, maxHits);
    if (produced < maxHits && !m_scanner.done() && !m_inputDone) {
        feedPiece();
        takeHits(hits, produced, maxHits);
    }
    return !m_scanner.done();
}

void DecodedSearch::takeHits(HitBatch &hits, int &produced, int maxHits)
{
    Hit hit;
    while (produced < maxHits && m_scanner.next(hit)) {
        // Occurrences whose strings share the same data get one line text in the batch.
        if (m_lastLineIndex < 0 || hit.lineText.constData() != m_lastLineData) {
            m_lastLineIndex = hits.addLineText(hit.lineText);
            m_lastLineData = hit.lineText.constData();
        }
        hits.add(hit.line, hit.column, hit.position, hit.length, m_lastLineIndex);
        ++produced;
    }
}

void DecodedSearch::feedPiece()
{
    const qint64 piece = std::min(PieceBytes, FileScanner::chunkBytes());
    QByteArrayView bytes;
    bool last = false;
    if (m_whole) {
        const qint64 n = std::clamp<qint64>(m_wholeSize - m_offset, 0, piece);
        bytes = QByteArrayView(m_buffer.data.get() + m_offset, n);
        last = m_offset + n >= m_wholeSize;
    } else {
        if (!m_buffer.data)
            m_buffer = BufferPool::take(size_t(piece));
        const qint64 want = std::min(piece, qint64(m_buffer.size));
        const qint64 rest = m_fileSize - m_offset;
        // A 600 KiB file read from offset 0 gives 256, 256 and 88 KiB; the hint of 88 ends the
        // last read without another call to see the end.
        const qint64 got = FileReading::readFully(m_file, m_buffer.data.get(), want, rest > 0 && rest < want ? rest : -1, m_offset);
        if (got < 0) {
            // A read that fails half-way ends the file with what it gave.
            m_readOk = m_readAny;
            // The empty last piece still goes through the decoder and scanner below, so the search
            // can end.
            last = true;
        } else {
            bytes = QByteArrayView(m_buffer.data.get(), got);
            last = got < want;
            m_readAny = true;
        }
    }
    m_offset += bytes.size();
    m_decoder.decode(bytes, last, m_scanner.textToAppendTo());
    m_scanner.appended(last);
    if (last) {
        m_inputDone = true;
        // The scanner may still have occurrences to give, but it needs no more bytes.
        BufferPool::give(std::move(m_buffer));
        m_buffer = {};
    }
}

qint64 DecodedSearch::bytesHeld() const
{
    return qint64(m_buffer.size) + m_scanner.bytesHeld();
}
