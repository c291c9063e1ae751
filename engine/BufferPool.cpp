#include "BufferPool.h"

#include <bit>
#include <mutex>
#include <vector>

namespace {

// Buffers come in sizes of powers of two from 16 KiB up, so that one freed by a file serves
// the next of about the same size, and a small file never touches the pages of a big buffer.
constexpr size_t smallest = 16 * 1024;
constexpr int classes = 24;
// Kept per size: enough for every worker and the calling thread, with room for nested searches.
constexpr size_t keptPerClass = 40;

size_t classOf(size_t size)
{
    const size_t rounded = std::bit_ceil(std::max(size, smallest));
    return size_t(std::countr_zero(rounded) - std::countr_zero(smallest));
}

// Each thread keeps a few buffers of its own, so that taking one for every file takes no
// lock shared by all the workers; the shared pool only balances between threads.
constexpr size_t keptPerThread = 4;

struct ThreadCache
{
    std::vector<BufferPool::Buffer> buffers;
    // A thread that ends hands its buffers to the shared pool for the next search's threads.
    ~ThreadCache()
    {
        for (BufferPool::Buffer &b : buffers)
            BufferPool::giveShared(std::move(b));
    }
};

ThreadCache &threadCache()
{
    thread_local ThreadCache cache;
    return cache;
}

std::mutex &poolMutex()
{
    static std::mutex m;
    return m;
}

std::vector<BufferPool::Buffer> &pool(size_t sizeClass)
{
    static std::vector<BufferPool::Buffer> buffers[classes];
    return buffers[sizeClass];
}

} // namespace

BufferPool::Buffer BufferPool::take(size_t size)
{
    const size_t sizeClass = classOf(size);
    auto &own = threadCache().buffers;
    for (size_t k = own.size(); k-- > 0;) {
        if (classOf(own[k].size) == sizeClass) {
            Buffer b = std::move(own[k]);
            own.erase(own.begin() + std::ptrdiff_t(k));
            return b;
        }
    }
    if (sizeClass < size_t(classes)) {
        std::lock_guard lock(poolMutex());
        auto &buffers = pool(sizeClass);
        if (!buffers.empty()) {
            Buffer b = std::move(buffers.back());
            buffers.pop_back();
            return b;
        }
    }
    Buffer b;
    b.size = sizeClass < size_t(classes) ? smallest << sizeClass : size;
    b.data.reset(new char[b.size]);
    return b;
}

void BufferPool::give(Buffer buffer)
{
    if (!buffer.data)
        return;
    const size_t sizeClass = classOf(buffer.size);
    if (sizeClass >= size_t(classes) || (smallest << sizeClass) != buffer.size)
        return;
    auto &own = threadCache().buffers;
    if (own.size() < keptPerThread) {
        own.push_back(std::move(buffer));
        return;
    }
    giveShared(std::move(buffer));
}

void BufferPool::giveShared(Buffer buffer)
{
    const size_t sizeClass = classOf(buffer.size);
    if (!buffer.data || sizeClass >= size_t(classes) || (smallest << sizeClass) != buffer.size)
        return;
    std::lock_guard lock(poolMutex());
    auto &buffers = pool(sizeClass);
    if (buffers.size() < keptPerClass)
        buffers.push_back(std::move(buffer));
}
