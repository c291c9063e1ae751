#include "EngineRun.h"

#include "BenchArgs.h"
#include "RowWriter.h"

#include <ClassKTR.h>

#include <QElapsedTimer>

BenchCounts runEngineSearch(const BenchArgs &args, RowWriter *rows)
{
    BenchCounts counts;
    ClassKTR engine;
    engine.setPath(args.root);
    engine.setWildCard(args.wildCard);
    engine.setKeyWord(args.keyWord);
    engine.setCompare(args.ignoreCase ? 1 : 0);
    engine.setKeywordMode(args.keywordMode);

    // The engine ticks Processing once per walker entry (the end of the walk included) and
    // once after every reported occurrence, so entries = ticks - hits - 1. The counter takes
    // the events directly, as the search window does.
    struct Counter : EngineEvents
    {
        BenchCounts &counts;
        RowWriter *rows;
        std::int64_t ticks = 0;
        QString lastPath;
        Counter(BenchCounts &c, RowWriter *r)
            : counts(c)
            , rows(r)
        {
        }
        void engineProcessing() override { ++ticks; }
        void engineListProcess(int vlngSelY, int vlngSelX, int, const QString &vstrHitLine, const QString &vstrPath,
                               bool &) override
        {
            if (vstrPath.isEmpty())
                return; // the end of the walk
            ++counts.hits;
            if (vstrPath != lastPath) {
                ++counts.files;
                lastPath = vstrPath;
            }
            if (rows)
                rows->write(vstrPath, vlngSelY, vlngSelX, vstrHitLine);
        }
    } counter(counts, rows);
    engine.setDirectReceiver(&counter);

    QElapsedTimer clock;
    clock.start();
    counts.result = engine.Run();
    counts.seconds = double(clock.nsecsElapsed()) / 1e9;
    counts.entries = counter.ticks - counts.hits - 1;
    return counts;
}
