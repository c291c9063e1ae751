#pragma once

#include <ClassKTR.h>

#include <QList>
#include <QString>

#include <functional>

// Runs one search through a real ClassKTR and records what it reports. Handlers may be
// given that run inside the engine's events, where a fault is injected at a known moment.
class SearchRecorder
{
public:
    struct Hit
    {
        int selY = 0;
        int selX = 0;
        int position = 0;
        QString line;
        QString path;
    };

    SearchRecorder();

    void setLookAhead(bool lookAhead) { m_lookAhead = lookAhead; }
    // Called for every occurrence, after it was recorded.
    std::function<void(const Hit &)> onHit;
    // Called for every Processing tick.
    std::function<void()> onProcessing;

    // Runs the search (root with '/' or the platform's separators); the engine's result.
    int run(const QString &root, const QString &wildCard, const QString &keyWord, int compare = 0);

    QList<Hit> hits;
    int ends = 0;
    int processing = 0;
    bool eventAfterEnd = false;

    // The hits of one file, named with '/' or the platform's separators.
    QList<Hit> hitsIn(const QString &path) const;
    // The distinct paths with hits, in the order they were reported.
    QStringList paths() const;

private:
    bool m_lookAhead = true;
};
