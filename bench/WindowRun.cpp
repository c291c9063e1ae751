#include "WindowRun.h"

#include "BenchArgs.h"
#include "EventLoopGapMeter.h"
#include "RowWriter.h"

#include <ClassKTR.h>
#include <FormMain.h>
#include <Messages.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <sys/resource.h>
#include <cstdio>

namespace {

// The model behind one of the window's lists, found by the list's object name.
QAbstractItemModel *listModel(const FormMain &window, const char *name)
{
    if (auto *view = window.findChild<QAbstractItemView *>(QLatin1String(name)))
        return view->model();
    return nullptr;
}

} // namespace

BenchCounts runWindowSearch(const BenchArgs &args, RowWriter *rows)
{
    BenchCounts counts;

    // A message box would wait for a click nobody gives: record its text and answer it.
    Messages::setAnswerer([&counts](Messages::Kind kind, const QString &text, const QString &) {
        counts.messages += text + QLatin1Char('\n');
        return kind == Messages::Kind::Question ? Messages::Answer::No : Messages::Answer::Ok;
    });

    FormMain window;
    window.resize(800, 600);
    window.show();
    if (qEnvironmentVariableIsEmpty("NOPE")) QApplication::processEvents();

    // The window's engine, when it is reachable as a child, gives the walker entries.
    std::int64_t ticks = 0;
    std::int64_t engineHits = 0;
    bool engineSeen = false;
    if (auto *engine = window.findChild<ClassKTR *>()) {
        engineSeen = true;
        QObject::connect(engine, &ClassKTR::Processing, &window, [&ticks] { ++ticks; });
        QObject::connect(engine, &ClassKTR::ListProcess, &window,
                         [&engineHits](int, int, int, const QString &, const QString &vstrPath,
                                       bool &) {
                             if (!vstrPath.isEmpty())
                                 ++engineHits;
                         });
    }

    window.setPath(args.root);
    window.setWildCard(args.wildCard);
    window.setKeyWord(args.keyWord);
    window.setTextCompare(args.ignoreCase);

    EventLoopGapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    rusage ru0, ru1; getrusage(RUSAGE_THREAD, &ru0);
    window.Run(true);
    getrusage(RUSAGE_THREAD, &ru1);
    std::fprintf(stderr, "mainthread cpu %.1f ms\n", (ru1.ru_utime.tv_sec-ru0.ru_utime.tv_sec)*1e3+(ru1.ru_utime.tv_usec-ru0.ru_utime.tv_usec)/1e3+(ru1.ru_stime.tv_sec-ru0.ru_stime.tv_sec)*1e3+(ru1.ru_stime.tv_usec-ru0.ru_stime.tv_usec)/1e3);
    gaps.stop();
    counts.seconds = double(clock.nsecsElapsed()) / 1e9;
    counts.maxGapMs = gaps.maxGapMs();

    QAbstractItemModel *rowModel = listModel(window, "ListMain");
    QAbstractItemModel *pathModel = listModel(window, "ListHitPathBox");
    counts.hits = rowModel ? rowModel->rowCount() : engineHits;
    if (engineSeen)
        counts.entries = ticks - engineHits - 1;

    // Files with hits, and the rows, as the window holds them.
    if (pathModel) {
        const int n = pathModel->rowCount();
        QString last;
        for (int i = 0; i < n; ++i) {
            const QString path = pathModel->index(i, 0).data().toString();
            if (i == 0 || path != last) {
                ++counts.files;
                last = path;
            }
            if (rows && rowModel)
                rows->writeFormatted(path, rowModel->index(i, 0).data().toString());
        }
    }
    Messages::setAnswerer({});
    return counts;
}
