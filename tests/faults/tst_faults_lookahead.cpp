// The look-ahead under pressure: a stop pressed while it is deep in a file without end or a
// folder of 100,000 entries; worker threads the system refuses to start; a budget that the
// replay's busy handler lets fill up. The search must end promptly, give the events of the
// walk on one thread, and hold no more than its budget.

#include "FaultFiles.h"
#include "SearchRecorder.h"

#include <ClassKTR.h>
#include <PendingMessages.h>

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The folder of many files: on Windows fewer, as Wine looks every new name up in the whole
// folder (making them costs the square of their count there).
#ifdef Q_OS_WIN
constexpr int manyFiles = 10000;
constexpr int hitEvery = 1009;
#else
constexpr int manyFiles = 100000;
constexpr int hitEvery = 10007;
#endif

#ifdef Q_OS_WIN
const wchar_t *wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}
#endif

// A file of size bytes that holds nothing but holes (on Windows marked sparse first, so that
// the system does not reserve them on the disk).
bool makeHoles(const QString &path, qint64 size)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE file = ::CreateFileW(wide(native), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr); // where it can
    LARGE_INTEGER end;
    end.QuadPart = size;
    const bool ok = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    return ::CloseHandle(file) && ok;
#else
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
#endif
}

#ifdef Q_OS_UNIX
// What a search reported, comparable across processes (workersThatCannotStart's child).
struct Outcome
{
    int result = 0;
    QList<SearchRecorder::Hit> hits;
    int processing = 0;
    int ends = 0;
};

QByteArray serialize(const Outcome &outcome)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << outcome.result << outcome.processing << outcome.ends << qint32(outcome.hits.size());
    for (const SearchRecorder::Hit &hit : outcome.hits)
        out << hit.selY << hit.selX << hit.position << hit.line << hit.path;
    return bytes;
}

Outcome deserialize(const QByteArray &bytes)
{
    Outcome outcome;
    QDataStream in(bytes);
    qint32 count = 0;
    in >> outcome.result >> outcome.processing >> outcome.ends >> count;
    for (qint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
        SearchRecorder::Hit hit;
        in >> hit.selY >> hit.selX >> hit.position >> hit.line >> hit.path;
        outcome.hits.append(hit);
    }
    return outcome;
}

Outcome search(const QString &root, bool lookAhead)
{
    SearchRecorder recorder;
    recorder.setLookAhead(lookAhead);
    Outcome outcome;
    outcome.result = recorder.run(root, QStringLiteral("*.txt"), QStringLiteral("kw"));
    outcome.hits = recorder.hits;
    outcome.processing = recorder.processing;
    outcome.ends = recorder.ends;
    return outcome;
}

QString describe(const Outcome &o)
{
    return QStringLiteral("result %1, %2 hits, %3 ticks, %4 ends").arg(o.result).arg(o.hits.size()).arg(o.processing).arg(o.ends);
}

bool sameHits(const QList<SearchRecorder::Hit> &a, const QList<SearchRecorder::Hit> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k) {
        if (a[k].selY != b[k].selY || a[k].selX != b[k].selX || a[k].position != b[k].position
            || a[k].line != b[k].line || a[k].path != b[k].path)
            return false;
    }
    return true;
}
#endif

// manyFiles empty files, every hitEvery-th holding the keyword.
void makeManyFiles(const QString &root)
{
#ifdef Q_OS_WIN
    for (int k = 0; k < manyFiles; ++k) {
        const QString path = QDir::toNativeSeparators(root + QStringLiteral("/f%1.txt").arg(k, 6, 10, QLatin1Char('0')));
        const HANDLE file = ::CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
        QVERIFY(file != INVALID_HANDLE_VALUE);
        DWORD written = 0;
        if (k % hitEvery == 0)
            QVERIFY(::WriteFile(file, "kw", 2, &written, nullptr) && written == 2);
        ::CloseHandle(file);
    }
#else
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    for (int k = 0; k < manyFiles; ++k) {
        const QByteArray name = "f" + QByteArray::number(k).rightJustified(6, '0') + ".txt";
        const int file = ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(file >= 0);
        if (k % hitEvery == 0)
            QVERIFY(::write(file, "kw", 2) == 2);
        ::close(file);
    }
    ::close(fd);
#endif
}

// How long a search of root takes to end once Stop is pressed from the pending messages,
// stopAfterMs into it (-1: after a fifth of manyFiles ticks); problem tells what else went wrong.
struct StopTiming
{
    qint64 afterStopMs = -1;
    qint64 wholeMs = 0;
    QString problem;
};

StopTiming timeStop(const QString &root, int stopAfterMs)
{
    ClassKTR engine;
    engine.setCancel(false);
    engine.setPath(root);
    engine.setWildCard(QStringLiteral("*.txt"));
    engine.setKeyWord(QStringLiteral("kw"));
    engine.setCompare(0);
    QStringList events;
    QObject::connect(&engine, &ClassKTR::ListProcess, &engine,
                     [&](int, int, int, const QString &, const QString &path, bool &cancel) {
                         events << (path.isEmpty() ? QStringLiteral("end %1").arg(cancel) : QStringLiteral("hit"));
                     });
    QElapsedTimer sinceStop;
    const auto stop = [&] {
        engine.setCancel(true);
        sinceStop.start();
    };
    int ticks = 0;
    QObject::connect(&engine, &ClassKTR::Processing, &engine, [&] {
        if (++ticks == manyFiles / 5 && stopAfterMs < 0)
            QTimer::singleShot(0, &engine, stop);
    });
    if (stopAfterMs >= 0)
        QTimer::singleShot(stopAfterMs, &engine, stop);
    QElapsedTimer whole;
    whole.start();
    const int result = engine.Run();
    StopTiming timing;
    timing.wholeMs = whole.elapsed();
    if (!sinceStop.isValid()) {
        timing.problem = QStringLiteral("the search ended before the stop");
        return timing;
    }
    timing.afterStopMs = sinceStop.elapsed();
    if (result != -1)
        timing.problem = QStringLiteral("Run gave %1 after a stop").arg(result);
    else if (events.isEmpty() || events.last() != u"end 1" || events.count(QStringLiteral("end 1")) != 1)
        timing.problem = QStringLiteral("the events end with %1").arg(events.join(u' ').right(80));
    return timing;
}

} // namespace

class tst_faults_lookahead : public QObject
{
    Q_OBJECT

private slots:
    void stopIsPrompt_data();
    void stopIsPrompt();
    void stopAtATickGivesTheSequentialEvents();
#ifdef Q_OS_UNIX
    // POSIX only: it limits the threads of a user (RLIMIT_NPROC), which Windows has no form of.
    void workersThatCannotStart();
#endif
    void budgetBoundsMemory();
};

void tst_faults_lookahead::stopIsPrompt_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("stopAfterMs");
    QTest::newRow("64 GiB sparse file without hits") << QStringLiteral("sparse") << 300;
#ifdef Q_OS_UNIX
    // Windows has no file in a folder that reads on without end.
    QTest::newRow("a file that never ends (/proc/self/pagemap)") << QStringLiteral("endless") << 300;
#endif
    QTest::newRow("a folder of many files, stopped early") << QStringLiteral("many") << 5;
    // -1: from the pending messages after a fifth of the ticks, walking the entries.
    QTest::newRow("a folder of many files, stopped while walking it") << QStringLiteral("many") << -1;
}

// Stop is pressed from the pending messages a while into the search, wherever it is then: in a
// file of holes that a worker or the replay reads a chunk at a time, in a file that reads on
// and on, or walking 100,000 entries. The search ends within a bound meant for a loaded
// machine (the aim is 100 ms), with the end of the walk as its last event.
void tst_faults_lookahead::stopIsPrompt()
{
    QFETCH(QString, fixture);
    QFETCH(int, stopAfterMs);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    if (fixture == u"sparse") {
        QVERIFY(makeHoles(root + QStringLiteral("/sparse.txt"), 64 * 1024 * MiB));
    } else if (fixture == u"endless") {
        if (!QFile::exists(QStringLiteral("/proc/self/pagemap")))
            QSKIP("no /proc/self/pagemap here");
        QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"), root + QStringLiteral("/endless.txt")));
    } else {
        makeManyFiles(root);
    }

    const StopTiming timing = timeStop(root, stopAfterMs);
    QVERIFY2(timing.problem.isEmpty(), qPrintable(timing.problem));
    qInfo("%s: Run returned %lld ms after the stop (%lld ms in all)", qPrintable(fixture),
          qlonglong(timing.afterStopMs), qlonglong(timing.wholeMs));
    QVERIFY2(timing.afterStopMs < 2000, qPrintable(QStringLiteral("%1 ms after the stop").arg(timing.afterStopMs)));
}

// A stop from the Processing handler at a known tick in a folder of many entries: the
// look-ahead reports exactly what the walk on one thread reports, up to its end.
void tst_faults_lookahead::stopAtATickGivesTheSequentialEvents()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    makeManyFiles(root);
    auto eventsStoppedAt = [&](bool lookAhead, int tick) {
        ClassKTR engine;
        engine.setLookAhead(lookAhead);
        engine.setCancel(false);
        engine.setPath(root);
        engine.setWildCard(QStringLiteral("*.txt"));
        engine.setKeyWord(QStringLiteral("kw"));
        engine.setCompare(0);
        QStringList events;
        connect(&engine, &ClassKTR::Processing, this, [&] {
            events << QStringLiteral("P");
            if (events.size() == tick)
                engine.setCancel(true);
        });
        connect(&engine, &ClassKTR::ListProcess, this,
                [&](int y, int x, int i, const QString &line, const QString &path, bool &cancel) {
                    events << QStringLiteral("L %1 %2 %3 |%4| %5 %6").arg(y).arg(x).arg(i).arg(line, path).arg(cancel);
                });
        events << QString::number(engine.Run());
        return events;
    };
    for (const int tick : {1, hitEvery + 1, manyFiles / 2}) {
        const QStringList sequential = eventsStoppedAt(false, tick);
        QVERIFY(sequential.size() > tick);
        QCOMPARE(eventsStoppedAt(true, tick), sequential);
    }
}

#ifdef Q_OS_UNIX
// Threads refused by the system (RLIMIT_NPROC, in a child switched to the user nobody since
// root is exempt): the search runs on the calling thread alone and gives every event the
// walk on one thread gives; and a stop is prompt there too, between the steps of a file.
void tst_faults_lookahead::workersThatCannotStart()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("root"));
    for (int k = 0; k < 40; ++k) {
        const QString folder = root + QStringLiteral("/d%1").arg(k % 5);
        QVERIFY(QDir().mkpath(folder));
        QByteArray bytes;
        for (int line = 0; line < k; ++line)
            bytes += "line " + QByteArray::number(line) + (line % 3 ? " kw kw\n" : " nothing\n");
        QVERIFY(FaultFiles::putFile(folder + QStringLiteral("/f%1.txt").arg(k), bytes));
    }
    // And a file of holes, which the replay reads a chunk at a time when no worker does.
    const QString sparse = tmp.filePath(QStringLiteral("sparse"));
    QVERIFY(QDir().mkpath(sparse));
    {
        QFile file(sparse + QStringLiteral("/holes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(64 * 1024 * MiB));
    }
    // Everybody may read the fixture: the child may be nobody.
    QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
    const Outcome sequential = search(root, false);
    QVERIFY(sequential.hits.size() > 100);

    int channel[2];
    QVERIFY(::pipe(channel) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(channel[0]);
        QByteArray report;
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                report = "SKIP cannot become nobody";
        }
        const rlimit one{1, 1};
        if (report.isEmpty() && ::setrlimit(RLIMIT_NPROC, &one) != 0)
            report = "SKIP cannot lower RLIMIT_NPROC";
        if (report.isEmpty()) {
            try {
                std::thread probe([] {});
                probe.join();
                report = "SKIP threads still start under RLIMIT_NPROC 1";
            } catch (const std::system_error &) {
                const Outcome outcome = search(root, true);
                const StopTiming timing = timeStop(sparse, 300);
                QDataStream out(&report, QIODevice::WriteOnly);
                out.writeRawData("RUN ", 4);
                out << serialize(outcome) << timing.afterStopMs << timing.problem;
            }
        }
        const char *p = report.constData();
        for (qsizetype left = report.size(); left > 0;) {
            const ssize_t n = ::write(channel[1], p, size_t(left));
            if (n <= 0)
                break;
            p += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[65536];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, qsizetype(n));
    ::close(channel[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("the search's process ended with status %1").arg(status)));
    if (report.startsWith("SKIP "))
        QSKIP(report.constData() + 5);
    QVERIFY(report.startsWith("RUN "));
    QDataStream in(report.mid(4));
    QByteArray outcome;
    qint64 afterStopMs = -1;
    QString problem;
    in >> outcome >> afterStopMs >> problem;
    const Outcome limited = deserialize(outcome);
    QCOMPARE(describe(limited), describe(sequential));
    QVERIFY(sameHits(limited.hits, sequential.hits));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    qInfo("without worker threads: Run returned %lld ms after the stop in a 64 GiB file of holes", qlonglong(afterStopMs));
    QVERIFY(afterStopMs >= 0 && afterStopMs < 2000);
}
#endif

// Six files of 117 MiB, lines of 60,000 characters with an occurrence on each. The first
// occurrence's handler is busy for 3 s while the workers scan on: what they hold ahead, the
// occurrences with their line texts and the read buffers, stays within the budget, so memory
// stays bounded however much the files hold in hits.
void tst_faults_lookahead::budgetBoundsMemory()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const qint64 lineLength = 60000;
    const qint64 fileBytes = 117 * MiB;
    QByteArray line(lineLength, 'x');
    line.replace(lineLength / 2, 2, "kw");
    line.back() = '\n';
    const QString first = root + QStringLiteral("/f1.txt");
    qint64 lines = 0;
    {
        QFile file(first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (qint64 written = 0; written + lineLength <= fileBytes; written += lineLength, ++lines)
            QCOMPARE(file.write(line), lineLength);
    }
    // The same bytes under six names: six files to the walk, one on the disk.
    for (int k = 2; k <= 6; ++k) {
        const QString link = root + QStringLiteral("/f%1.txt").arg(k);
#ifdef Q_OS_WIN
        QVERIFY(::CreateHardLinkW(wide(QDir::toNativeSeparators(link)), wide(QDir::toNativeSeparators(first)), nullptr));
#else
        QVERIFY(::link(QFile::encodeName(first).constData(), QFile::encodeName(link).constData()) == 0);
#endif
    }

    FaultFiles::resetPeakRss();
    const qint64 before = FaultFiles::peakRssMiB();
    ClassKTR engine;
    engine.setCancel(false);
    engine.setPath(root);
    engine.setWildCard(QStringLiteral("*.txt"));
    engine.setKeyWord(QStringLiteral("kw"));
    engine.setCompare(0);
    qint64 hits = 0;
    bool linesWhole = true;
    bool inOrder = true; // file by file, line by line
    QString lastPath;
    int lastLine = -1;
    connect(&engine, &ClassKTR::ListProcess, this,
            [&](int y, int, int, const QString &text, const QString &path, bool &) {
                if (path.isEmpty())
                    return;
                linesWhole = linesWhole && text.size() == lineLength - 1;
                inOrder = inOrder && (path == lastPath ? y == lastLine + 1 : path > lastPath && y == 0);
                lastPath = path;
                lastLine = y;
                if (++hits == 1)
                    std::this_thread::sleep_for(std::chrono::seconds(3));
            });
    QCOMPARE(engine.Run(), 0);
    const qint64 grown = FaultFiles::peakRssMiB() - before;
    qInfo("6 files of 117 MiB, an occurrence on each 60,000-character line: peak memory grew by %lld MiB",
          qlonglong(grown));
    QCOMPARE(hits, 6 * lines);
    QVERIFY(linesWhole);
    QVERIFY(inOrder);
    // AddressSanitizer keeps up to 256 MiB of freed memory in quarantine before reusing it, and
    // its redzones and per-thread caches add more (313 to 447 MiB measured there): the bound
    // there only catches an unbounded look-ahead, which holds far more under the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 limit = 768;
#elif defined(__has_feature)
    constexpr qint64 limit = __has_feature(address_sanitizer) ? 768 : 256;
#else
    constexpr qint64 limit = 256;
#endif
    QVERIFY2(grown < limit, qPrintable(QStringLiteral("memory grew by %1 MiB").arg(grown)));
}

QTEST_GUILESS_MAIN(tst_faults_lookahead)
#include "tst_faults_lookahead.moc"
