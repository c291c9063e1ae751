#include "ChunkReader.h"

#include <new>

ChunkReader::ChunkReader(FileReading::Handle file, qint64 offset, qint64 endHint, qint64 room, qint64 chunkBytes,
                         const TextCheck &check, const SearchKey &key)
    : m_file(file)
    , m_offset(offset)
    , m_endHint(endHint)
    , m_room(room)
    , m_chunkBytes(chunkBytes)
    , m_check(check)
    , m_key(key)
{
    // The buffers are taken here, from the searching thread's pool, and go back to it.
    for (int k = 0; k < Ahead; ++k)
        m_free.push_back(BufferPool::take(size_t(room + chunkBytes)));
    m_thread = std::thread([this] {
        run();
        BufferPool::releaseThreadCache();
    });
}

ChunkReader::~ChunkReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    for (BufferPool::Buffer &buffer : m_free)
        BufferPool::give(std::move(buffer));
    for (Chunk &chunk : m_ready)
        BufferPool::give(std::move(chunk.buffer));
}

ChunkReader::Chunk ChunkReader::next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    Chunk chunk = std::move(m_ready.front());
    m_ready.pop_front();
    return chunk;
}

void ChunkReader::recycle(BufferPool::Buffer buffer)
{
    if (buffer.size < size_t(m_room + m_chunkBytes)) {
        BufferPool::give(std::move(buffer));
        buffer = BufferPool::take(size_t(m_room + m_chunkBytes));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(buffer));
    }
    m_changed.notify_all();
}

void ChunkReader::run()
{
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
            if (m_stop)
                return;
            chunk.buffer = std::move(m_free.back());
            m_free.pop_back();
        }
        const qint64 rest = m_endHint - m_offset;
        const qint64 got = FileReading::readFully(m_file, chunk.buffer.data.get() + m_room, m_chunkBytes,
                                                   rest < m_chunkBytes ? rest : -1, m_offset);
        if (got < 0) {
            chunk.failed = true;
        } else {
            try {
                m_check.feed(chunk.buffer.data.get() + m_room, got, m_key);
                chunk.check = m_check;
                chunk.size = got;
                chunk.atEnd = got < m_chunkBytes;
                m_offset += got;
            } catch (const std::bad_alloc &) {
                chunk.failed = true; // as a read that fails: the file ends before this chunk
            }
        }
        const bool last = chunk.failed || chunk.atEnd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.push_back(std::move(chunk));
        }
        m_changed.notify_all();
        if (last)
            return;
    }
}
