#include "EventLoopGapMeter.h"

#include <algorithm>

EventLoopGapMeter::EventLoopGapMeter(QObject *parent) : QObject(parent)
{
    Timer.setTimerType(Qt::PreciseTimer);
    Timer.setInterval(1);
    connect(&Timer, &QTimer::timeout, this, &EventLoopGapMeter::tick);
}

void EventLoopGapMeter::start()
{
    MaxGapNs = 0;
    Ticks = 0;
    Clock.start();
    LastNs = 0;
    Timer.start();
}

void EventLoopGapMeter::tick()
{
    const qint64 now = Clock.nsecsElapsed();
    MaxGapNs = std::max(MaxGapNs, now - LastNs);
    LastNs = now;
    ++Ticks;
}

void EventLoopGapMeter::stop()
{
    Timer.stop();
    // The stretch from the last delivery to the end of the search counts as well.
    tick();
}
