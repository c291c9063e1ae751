#pragma once

#include <cstddef>
#include <memory>

// Read buffers handed from one file to the next, so that a search does not map and fault in
// fresh pages for every file. A buffer is uninitialised memory of at least the asked size.
class BufferPool
{
public:
    struct Buffer
    {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    static Buffer take(size_t size);
    // Gives a buffer back; the calling thread keeps a few for itself.
    static void give(Buffer buffer);
    // Gives it to the pool shared by all threads.
    static void giveShared(Buffer buffer);
    // Hands the calling thread's buffers to the shared pool. A thread that takes or gives
    // buffers calls this before it ends; what it kept would be lost otherwise.
    static void releaseThreadCache();
};
