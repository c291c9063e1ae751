#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the GUI event loop went without running while a search holds the GUI
// thread. A precise 1 ms timer is due all the time; its timeout can only be delivered when the
// loop runs (the search lets pending messages run nested inside itself), so the longest
// interval between two deliveries, counted from start() and up to stop(), is the longest time
// a click or a repaint would have waited. Resolution: about 1 ms.
class EventLoopGapMeter : public QObject
{
    Q_OBJECT

public:
    explicit EventLoopGapMeter(QObject *parent = nullptr);

    void start();
    void stop();
    double maxGapMs() const { return MaxGapNs / 1e6; }
    long long ticks() const { return Ticks; }

private:
    void tick();

    QTimer Timer;
    QElapsedTimer Clock;
    qint64 LastNs = 0;
    qint64 MaxGapNs = 0;
    long long Ticks = 0;
};
