#pragma once

#include <QString>

// A receiver of the engine's two events that the engine calls directly, before the signals
// reach their other receivers. Qt's dispatch of a signal with six arguments costs about as
// much as the search window's whole handling of an occurrence, and a search may report
// millions; the window, the one receiver every search has, takes them this way.
// A direct receiver writes no file: the look-ahead then knows that a file read ahead can only
// have been changed by this process where other code ran (the event loop, other receivers).
class EngineEvents
{
public:
    virtual void engineListProcess(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine,
                                   const QString &vstrPath, bool &rblnCancel) = 0;
    virtual void engineProcessing() = 0;

protected:
    ~EngineEvents() = default;
};
