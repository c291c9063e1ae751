#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class ClassKTR;

// Writes down the events of an engine as text: "P" for Processing, and
// "L y x pos |line| path cancel" for ListProcess, with the path relative to a root.
class EngineRecorder : public QObject
{
public:
    EngineRecorder(ClassKTR &engine, const QString &root);

    QStringList events;
    // Called after each event is written down, with its index.
    std::function<void(qsizetype)> onEvent;

    // Only the ListProcess lines.
    QStringList hits() const;
    int ticks() const;

private:
    void record(QString event);
    QString m_root;
};
