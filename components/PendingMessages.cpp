/*
 * Callers poll run, which enters the Qt event loop unless the current slice is still running; the
 * first call finds no started timer and goes through.
 */
#include "PendingMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace PendingMessages {

namespace {
int slice = 8;
QElapsedTimer sinceLastRun;
unsigned long long runCount = 0;
}

void run()
{
    if (slice > 0 && sinceLastRun.isValid() && sinceLastRun.elapsed() < slice)
        return;
    ++runCount;
    QCoreApplication::processEvents();
    // Started after the events, so the time their handlers take does not use up the next slice.
    sinceLastRun.start();
}

unsigned long long runs()
{
    return runCount;
}

void setSliceMs(int milliseconds)
{
    slice = milliseconds < 0 ? 0 : milliseconds;
}

int sliceMs()
{
    return slice;
}

} // namespace PendingMessages
