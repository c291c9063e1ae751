#pragma once

#include <QList>
#include <QPointer>

#include <utility>

// Counts the windows of one kind created in a run and refers to the one created last: after
// each creation the array has the bounds 0 to count, that window in the next-to-last slot and
// every other slot empty. Dropping a reference does not close a window.
template <typename Window>
class WindowRegistry
{
public:
    int count() const { return m_count; }
    const QList<QPointer<Window>> &windows() const { return m_windows; }

    // Registers a newly created window and returns its slot.
    int add(Window *window)
    {
        const int c = ++m_count;
        QList<QPointer<Window>> fresh(c + 1);
        fresh[c - 1] = window;
        m_windows = std::move(fresh);
        return c - 1;
    }

private:
    int m_count = 0;
    QList<QPointer<Window>> m_windows;
};
