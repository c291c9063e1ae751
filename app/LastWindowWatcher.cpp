/*
 * Watches hide and close events across the application and, once they have been handled, tests
 * whether a visible window remains. The event filter only queues the check; the check emits
 * lastWindowClosed when none is left.
 */
#include "LastWindowWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

LastWindowWatcher::LastWindowWatcher(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool LastWindowWatcher::anyWindowVisible()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        const Qt::WindowType type = window->windowType();
        // An open menu or tooltip does not count as a window that keeps the program running.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        if (window->isVisible())
            return true;
    }
    return false;
}

bool LastWindowWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Hide || type == QEvent::Close) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow() && !m_checkPending) {
        // Decide after the event is through: a close can still be refused, a hide completes.
        m_checkPending = true;
        QMetaObject::invokeMethod(this, &LastWindowWatcher::check, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void LastWindowWatcher::check()
{
    // Cleared before the signal, so a hide or close caused by a receiver can queue a new check.
    m_checkPending = false;
    if (!anyWindowVisible())
        emit lastWindowClosed();
}
