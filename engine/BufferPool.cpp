#include "BufferPool.h"

#include <bit>
#include <mutex>
#include <type_traits>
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

// Plain memory, no destructor: a thread_local object with one corrupts the heap at thread
// exit under mingw GCC (GCC bug 80816). A thread hands its buffers back itself before it ends
// (BufferPool::releaseThreadCache).
struct ThreadCache
{
    char *data[keptPerThread];
    size_t size[keptPerThread];
    size_t count;
};
static_assert(std::is_trivially_destructible_v<ThreadCache>);

thread_local constinit ThreadCache cache = {};

BufferPool::Buffer takeCached(size_t k)
{
    BufferPool::Buffer b;
    b.data.reset(cache.data[k]);
    b.size = cache.size[k];
    --cache.count;
    cache.data[k] = cache.data[cache.count];
    cache.size[k] = cache.size[cache.count];
    return b;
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
    for (size_t k = cache.count; k-- > 0;)
        if (classOf(cache.size[k]) == sizeClass)
            return takeCached(k);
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
    if (cache.count < keptPerThread) {
        cache.size[cache.count] = buffer.size;
        cache.data[cache.count] = buffer.data.release();
        ++cache.count;
        return;
    }
    giveShared(std::move(buffer));
}

void BufferPool::releaseThreadCache()
{
    while (cache.count > 0)
        giveShared(takeCached(cache.count - 1));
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
