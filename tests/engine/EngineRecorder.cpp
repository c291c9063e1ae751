#include "EngineRecorder.h"

#include "ClassKTR.h"

#include <QDir>

namespace {

// A path below the root as the tests write it, with '/'. On Windows the engine names paths
// with '\' alone: one with a '/' in it is marked, and so fails the comparison.
QString relative(const QString &path, const QString &root)
{
    QString rel = path.startsWith(root) ? path.mid(root.size()) : path;
#ifdef Q_OS_WIN
    if (rel.contains(u'/'))
        return QStringLiteral("(with '/') ") + rel;
    rel.replace(u'\\', u'/');
#endif
    return rel;
}

} // namespace

EngineRecorder::EngineRecorder(ClassKTR &engine, const QString &root)
    : m_root(QDir::toNativeSeparators(root.endsWith('/') ? root : root + '/'))
{
    connect(&engine, &ClassKTR::Processing, this, [this] { record(QStringLiteral("P")); });
    connect(&engine, &ClassKTR::ListProcess, this,
            [this](int y, int x, int pos, const QString &line, const QString &path, bool &cancel) {
                record(QStringLiteral("L %1 %2 %3 |%4| %5 %6")
                           .arg(y).arg(x).arg(pos).arg(line, relative(path, m_root)).arg(cancel ? 1 : 0));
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
