// ktr_bench: one search through KTR's engine (or its search window), for benchmarks.
#include "BenchArgs.h"
#include "EngineRun.h"
#include "RowWriter.h"

#include "WindowRun.h"
#include <QApplication>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // argv is in the ANSI code page, which cannot hold every name: the system's UTF-16 form.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments().mid(1);
#else
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
#endif
}

bool wantsWindow(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--window") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    BenchArgs args;
    QString error;
    std::unique_ptr<QCoreApplication> app;
    if (wantsWindow(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    if (!args.parse(argumentsOf(argc, argv), error)) {
        std::fprintf(stderr, "ktr_bench: %s\n%s", qPrintable(error), qPrintable(BenchArgs::usage()));
        return 2;
    }

    std::unique_ptr<RowWriter> rows;
    if (args.rows)
        rows = std::make_unique<RowWriter>(RowWriter::StandardOutput);

    BenchCounts counts;
    if (args.window)
        counts = runWindowSearch(args, rows.get());
    else
        counts = runEngineSearch(args, rows.get());
    if (rows)
        rows->flush();

    if (!counts.messages.isEmpty())
        std::fprintf(stderr, "messages: %s", qPrintable(counts.messages));
    if (counts.result == -1)
        std::fputs("ktr_bench: the walk was stopped or failed (-1)\n", stderr);
    // One last line, so scripts can take it with tail -1.
    std::fprintf(stderr, "entries=%lld files=%lld hits=%lld seconds=%.6f",
                 static_cast<long long>(counts.entries), static_cast<long long>(counts.files),
                 static_cast<long long>(counts.hits), counts.seconds);
    if (args.window)
        std::fprintf(stderr, " maxgap_ms=%.1f", counts.maxGapMs);
    std::fputc('\n', stderr);
    const int code = counts.result == -1 ? 1 : 0;
    if (!args.teardown) {
        // The figures are out: end now, as ripgrep does, instead of freeing millions of rows
        // and unloading the GUI, which is no part of the search a user waits for.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
