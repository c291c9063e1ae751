#include "WindowRun.h"

#include "BenchArgs.h"
#include "EventLoopGapMeter.h"
#include "RowWriter.h"

#include <FormMain.h>
#include <Messages.h>
#include <ResultListModel.h>
#include <ResultRows.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>

#include <memory>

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

    // Started as the command line's "/q" starts a search: the window is shown and searches
    // at once; its first paint happens in the search's first run of the event loop. Nothing
    // else listens to the engine, so the search costs what it costs in the program.
    auto owned = std::make_unique<FormMain>();
    FormMain &window = *owned;
    window.resize(800, 600);
    window.setPath(args.root);
    window.setWildCard(args.wildCard);
    window.setKeyWord(args.keyWord);
    window.setTextCompare(args.ignoreCase);
    window.setKeywordMode(args.keywordMode);
    window.show();

    EventLoopGapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    window.Run(true);
    gaps.stop();
    counts.seconds = double(clock.nsecsElapsed()) / 1e9;
    counts.maxGapMs = gaps.maxGapMs();

    // The counts as the window holds them: every row listed, and the files with a row (the
    // rows of one file share one stored path). Walker entries are not counted here.
    const auto *rowModel = qobject_cast<const ResultListModel *>(listModel(window, "ListMain"));
    if (!rowModel) {
        counts.messages += QStringLiteral("ktr_bench: the window has no result list\n");
        return counts;
    }
    const ResultRows &stored = rowModel->rows();
    counts.hits = stored.count();
    counts.files = stored.pathCount();
    if (rowModel->rowCount() != counts.hits || window.ListMainCount() != counts.hits) {
        counts.messages += QStringLiteral("ktr_bench: the list shows %1 rows of %2\n")
                               .arg(rowModel->rowCount())
                               .arg(counts.hits);
    }
    if (rows) {
        for (qsizetype row = 0; row < counts.hits; ++row)
            rows->writeFormatted(stored.path(row), stored.rowText(row));
    }
    Messages::setAnswerer({});
    // The window stays open with its rows, as after a search in the program; the process
    // then ends without tearing it down, unless asked to.
    if (!args.teardown)
        owned.release();
    return counts;
}
