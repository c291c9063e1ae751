// export_bench: copies and exports the result rows of a search the size of one for "int" in the
// Linux kernel tree (1.35 million rows by default), generated, and prints how long each takes.
//
//   export_bench [--rows N] [--runs N] [--folder PATH]
//
// The files go to a temporary folder (or --folder) and are removed afterwards; each time is
// the best of --runs runs (default 3).

#include "ResultExport.h"
#include "ResultRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>

namespace {

const char *const folders[] = {"drivers/gpu/drm/amd/display/dc", "drivers/net/ethernet/intel/ice", "fs/btrfs",
                               "arch/x86/kernel", "include/linux", "sound/soc/codecs", "net/ipv4",
                               "drivers/media/platform/qcom", "kernel/sched", "tools/perf/util"};
// %1 becomes a name and %2 a number. The tabs, quotes and commas make the exports do real work,
// since CSV and JSON have to quote or escape them.
const char *const lineShapes[] = {
    "\tint %1 = %2;",
    "static int %1_probe(struct platform_device *pdev, unsigned int flags)",
    "\t\tprintk(KERN_INFO \"%1: %2 interrupts\\n\", dev->name, count);",
    "\tunsigned int %1;",
    "\t\t\tif (%1 < %2 && !interrupted(%1))",
    " * @%1: the point at which the counter is initialised, in jiffies",
    "\tu32 %1 = readl(base + %2_INTR_STATUS);",
    "int %1(void);",
};

// Rows as a kernel-tree search gives them: files of a few dozen hits, a third of the lines with
// a second hit (sharing the line), a few lines beyond Latin-1, some long ones.
void generate(ResultRows &rows, qsizetype count)
{
    // A fixed seed gives the same rows on each run of a build, so its timings can be compared.
    QRandomGenerator random(20261220);
    const QString root = QStringLiteral("/usr/src/linux-source-6.1/");
    qsizetype file = 0;
    // Each round makes one file. The row count is tested in the inner loop as well, so the last
    // file is cut short and the total is exactly count; zero or less gives no rows.
    while (rows.count() < count) {
        // The running file number keeps paths distinct even when folder and random number repeat.
        const QString path = root + QLatin1String(folders[random.bounded(int(std::size(folders)))])
            + QStringLiteral("/file_%1_%2.c").arg(file++).arg(random.bounded(1000));
        const int hits = 1 + random.bounded(50);
        int lineIndex = random.bounded(40);
        for (int h = 0; h < hits && rows.count() < count; ++h) {
            // At least one line further each time, so two rows share a line only through the
            // second hit below.
            lineIndex += 1 + random.bounded(30);
            QString line = QString::fromLatin1(lineShapes[random.bounded(int(std::size(lineShapes)))])
                               .replace(QLatin1String("%1"), QStringLiteral("value_%1").arg(random.bounded(100000)))
                               .replace(QLatin1String("%2"), QString::number(random.bounded(4096)));
            // One draw decides the ending: of 1000 values, 0 and 1 add text beyond Latin-1, 2 to 5
            // add accented Latin-1 letters, 6 to 29 add 200 characters, and the others leave the
            // line alone.
            const quint32 kind = random.bounded(1000);
            if (kind < 2)
                line += QStringLiteral(" /* \u00fcber \u65e5\u672c */");
            else if (kind < 6)
                line += QStringLiteral(" /* Jos\u00e9 M\u00fcller */");
            else if (kind < 30)
                line += QString(200, QLatin1Char('x'));
            // Between 1 and the line's length, at most 60. The bound is positive because every
            // shape has text.
            const int column = 1 + random.bounded(int(std::min<qsizetype>(line.size(), 60)));
            rows.append(lineIndex, column, line, path);
            // The count is tested again because the append above may have reached it. This extra
            // row is not one of hits, so a file can have up to 100 rows.
            if (random.bounded(3) == 0 && rows.count() < count)
                rows.append(lineIndex, column + 4, line, path);
        }
    }
}

// Returns the shortest run in milliseconds, as other load on the machine only adds time. The first
// failed run ends the series with -1, which callers must test for. runs must be at least 1, which
// main() ensures.
double bestMs(int runs, const std::function<bool()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qsizetype count = 1350000;
    int runs = 3;
    QString folder;
    const QStringList arguments = app.arguments();
    // Options are read as name and value pairs. An unknown pair is skipped, a last option without
    // a value is ignored, and a row count that is no number becomes 0.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--rows"))
            count = arguments[i + 1].toLongLong();
        else if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--folder"))
            folder = arguments[i + 1];
    }
    // The X's are replaced to make a unique name, and the destructor removes the folder with the
    // files in it.
    QTemporaryDir temporary(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/export_bench-XXXXXX")
                                             : folder + QStringLiteral("/export_bench-XXXXXX"));
    if (!temporary.isValid()) {
        std::fprintf(stderr, "export_bench: no temporary folder: %s\n", qPrintable(temporary.errorString()));
        return 1;
    }

    ResultRows rows;
    QElapsedTimer timer;
    timer.start();
    generate(rows, count);
    std::printf("rows %lld (lines %lld, paths %lld), generated in %.0f ms\n", qlonglong(rows.count()),
                qlonglong(rows.lineCount()), qlonglong(rows.pathCount()), double(timer.nsecsElapsed()) / 1e6);

    // The selection lists every row index in order and is built before the clock starts, so only
    // the copy is timed.
    QList<qsizetype> all(rows.count());
    std::iota(all.begin(), all.end(), qsizetype(0));
    qsizetype copied = 0;
    const double copyMs = bestMs(runs, [&] {
        copied = ResultExport::copyText(rows, all).size();
        return true;
    });
    std::printf("copy of all rows      %8.0f ms  %lld UTF-16 units\n", copyMs, qlonglong(copied));

    int failures = 0;
    // exportToFile() is given no format, so the extension is all that differs between the three
    // calls.
    for (const char *name : {"rows.txt", "rows.csv", "rows.jsonl"}) {
        const QString path = temporary.filePath(QLatin1String(name));
        // Declared outside the work so that the reason is still at hand after a failed run.
        ResultExport::Outcome outcome;
        const double ms = bestMs(runs, [&] {
            // Every run writes to the same path, so runs after the first find the file already
            // there.
            outcome = ResultExport::exportToFile(rows, path);
            return outcome.ok();
        });
        // A failed format is reported and the next one still measured; the exit code becomes 1 at
        // the end.
        if (ms < 0) {
            std::printf("export %-14s failed: %s\n", name, qPrintable(outcome.reason));
            ++failures;
            continue;
        }
        std::printf("export %-14s %8.0f ms  %lld bytes\n", name, ms, qlonglong(QFileInfo(path).size()));
    }
    return failures == 0 ? 0 : 1;
}
