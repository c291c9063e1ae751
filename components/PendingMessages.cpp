#include "PendingMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace PendingMessages {

namespace {
int slice = 8;
QElapsedTimer sinceLastRun;
}

void run()
{
    if (slice > 0 && sinceLastRun.isValid() && sinceLastRun.elapsed() < slice)
        return;
    QCoreApplication::processEvents();
    sinceLastRun.start();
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
