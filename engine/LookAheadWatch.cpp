#include "LookAheadWatch.h"

#include "NativePath.h"

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

LookAheadWatch::LookAheadWatch()
{
#ifdef Q_OS_LINUX
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
}

LookAheadWatch::~LookAheadWatch()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd); // removes every watch
#endif
}

int LookAheadWatch::watch(const QString &folder, bool followLink)
{
#ifdef Q_OS_LINUX
    if (m_fd < 0)
        return -1;
    // Whatever could make an entry or a file in the folder read otherwise: writes, attributes
    // and times, entries made, removed and renamed, the folder itself moved or removed.
    const uint32_t events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM
        | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | (followLink ? 0 : IN_DONT_FOLLOW);
    const int token = ::inotify_add_watch(m_fd, NativePath::toNative(folder).constData(), events);
    return token >= 0 ? token : -1;
#else
    Q_UNUSED(folder);
    Q_UNUSED(followLink);
    return -1;
#endif
}

bool LookAheadWatch::quiet(int token, quint64 handlersRan)
{
    if (token < 0 || m_overflowed || m_changed.find(token) != m_changed.end())
        return false; // known already, without a look at the queue
    if (m_drainedAt != handlersRan) {
        drain();
        m_drainedAt = handlersRan;
    }
    return !m_overflowed && m_changed.find(token) == m_changed.end();
}

void LookAheadWatch::unwatch(int token)
{
    if (token < 0 || m_fd < 0)
        return;
    m_leaving.push_back(token);
    if (m_leaving.size() < LeftBatch)
        return;
    std::lock_guard lock(m_leftMutex);
    m_left.insert(m_left.end(), m_leaving.begin(), m_leaving.end());
    m_leaving.clear();
    m_anyLeft.store(true, std::memory_order_release);
}

void LookAheadWatch::removeLeft()
{
    if (!m_anyLeft.load(std::memory_order_acquire))
        return;
    std::vector<int> tokens;
    {
        std::lock_guard lock(m_leftMutex);
        tokens.swap(m_left);
        m_anyLeft.store(false, std::memory_order_relaxed);
    }
#ifdef Q_OS_LINUX
    // Whatever is still watched at the end goes when the descriptor is closed.
    for (const int token : tokens)
        ::inotify_rm_watch(m_fd, token);
#endif
}

void LookAheadWatch::drain()
{
#ifdef Q_OS_LINUX
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: nothing more has happened
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
            struct inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.mask & IN_Q_OVERFLOW)
                m_overflowed = true; // changes were lost: none is known not to have happened
            else
                m_changed.insert(event.wd);
            at += ssize_t(sizeof(struct inotify_event) + event.len);
        }
    }
#endif
}
