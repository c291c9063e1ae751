#pragma once

#include "BufferPool.h"
#include "FileReading.h"
#include "SearchKey.h"
#include "TextCheck.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Reads a large file's next chunks on a thread of its own, and checks them (TextCheck), while
// the thread that searches the file works on the chunk before, so that reading, checking and
// searching overlap. At most Ahead chunks wait read; each lands at offset `room` of its buffer,
// leaving room in front for the bytes a search window hands on.
class ChunkReader
{
public:
    struct Chunk
    {
        BufferPool::Buffer buffer;
        qint64 size = 0;    // bytes read, at buffer.data[room]
        bool failed = false; // the read failed; nothing after it
        bool atEnd = false;  // the file ends with this chunk
        TextCheck check;     // the check after this chunk's bytes
    };

    // Reads from offset on (endHint: the file's size when opened) in pieces of chunkBytes.
    ChunkReader(FileReading::Handle file, qint64 offset, qint64 endHint, qint64 room, qint64 chunkBytes,
                const TextCheck &check, const SearchKey &key);
    ~ChunkReader();
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;

    // The next chunk, waiting for it if need be. Give the buffer back when done with it.
    Chunk next();
    void recycle(BufferPool::Buffer buffer);

    static constexpr int Ahead = 2;

private:
    void run();

    const FileReading::Handle m_file;
    qint64 m_offset;
    const qint64 m_endHint;
    const qint64 m_room;
    const qint64 m_chunkBytes;
    TextCheck m_check;
    const SearchKey m_key;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<BufferPool::Buffer> m_free;
    std::deque<Chunk> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};
