#include "EngineRecorder.h"

#include "ClassKTR.h"

EngineRecorder::EngineRecorder(ClassKTR &engine, const QString &root)
    : m_root(root.endsWith('/') ? root : root + '/')
{
    connect(&engine, &ClassKTR::Processing, this, [this] { record(QStringLiteral("P")); });
    connect(&engine, &ClassKTR::ListProcess, this,
            [this](int y, int x, int pos, const QString &line, const QString &path, bool &cancel) {
                const QString rel = path.startsWith(m_root) ? path.mid(m_root.size()) : path;
                record(QStringLiteral("L %1 %2 %3 |%4| %5 %6")
                           .arg(y).arg(x).arg(pos).arg(line, rel).arg(cancel ? 1 : 0));
                cancel = !cancel; // stored by a handler, it must change nothing
            });
}

QStringList EngineRecorder::hits() const
{
    QStringList out;
    for (const QString &e : events)
        if (e.startsWith('L'))
            out << e;
    return out;
}

int EngineRecorder::ticks() const
{
    return int(events.count(QStringLiteral("P")));
}

void EngineRecorder::record(QString event)
{
    events << event;
    if (onEvent)
        onEvent(events.size() - 1);
}
