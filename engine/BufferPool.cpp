#include "BufferPool.h"

#include <mutex>
#include <vector>

namespace {

// Enough for every worker and the calling thread, with room for nested searches.
constexpr size_t kept = 40;

std::mutex &poolMutex()
{
    static std::mutex m;
    return m;
}

std::vector<BufferPool::Buffer> &pool()
{
    static std::vector<BufferPool::Buffer> buffers;
    return buffers;
}

} // namespace

BufferPool::Buffer BufferPool::take(size_t size)
{
    {
        std::lock_guard lock(poolMutex());
        auto &buffers = pool();
        for (size_t k = buffers.size(); k-- > 0;) {
            if (buffers[k].size >= size) {
                Buffer b = std::move(buffers[k]);
                buffers.erase(buffers.begin() + std::ptrdiff_t(k));
                return b;
            }
        }
    }
    Buffer b;
    b.data.reset(new char[size]);
    b.size = size;
    return b;
}

void BufferPool::give(Buffer buffer)
{
    if (!buffer.data)
        return;
    std::lock_guard lock(poolMutex());
    auto &buffers = pool();
    if (buffers.size() < kept)
        buffers.push_back(std::move(buffer));
}
