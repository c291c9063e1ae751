#pragma once

#include <QObject>

// Signals when no window of the program is visible any more. Unlike Qt's own rule it counts
// owned windows too, so closing the bar window leaves the program running while a search
// window that it owns is open; a hidden window keeps nothing alive.
class LastWindowWatcher : public QObject
{
    Q_OBJECT

public:
    explicit LastWindowWatcher(QObject *parent = nullptr);

    static bool anyWindowVisible();

signals:
    void lastWindowClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();

    bool m_checkPending = false;
};
