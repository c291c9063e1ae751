#include "ClassKTR.h"
#include "EngineRecorder.h"
#include "FileScanner.h"
#include "PendingMessages.h"

#include <QDir>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include "WinFiles.h"

#include <qt_windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Both ways of running: on the calling thread alone, and with the look-ahead.
void addModes(const char *name, const std::function<void(QTestData &)> &fill)
{
    for (const bool lookAhead : {false, true}) {
        QTestData &row = QTest::newRow(qPrintable(QString::fromLatin1(name) + (lookAhead ? " [ahead]" : " [seq]")));
        row << lookAhead;
        fill(row);
    }
}

// A second name for the file at existing.
bool hardLink(const QString &existing, const QString &name)
{
#ifdef Q_OS_WIN
    return ::CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(name).utf16()),
                             reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(existing).utf16()),
                             nullptr);
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(name).constData()) == 0;
#endif
}

// Writes bytes over the file and puts its modification time back exactly as it was.
void rewriteKeepingTime(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    auto open = [&native](DWORD access) {
        return ::CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    FILETIME written;
    HANDLE file = open(FILE_READ_ATTRIBUTES);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    QVERIFY(::GetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
    writeFile(path, bytes);
    file = open(FILE_WRITE_ATTRIBUTES);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    QVERIFY(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
#else
    struct stat before;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    writeFile(path, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
#endif
}

// The root is named as a user names it, in the platform's own form.
void prepare(ClassKTR &engine, const QString &root, const QString &wildCard, const QString &keyWord,
             int compare, bool lookAhead)
{
    engine.setLookAhead(lookAhead);
    engine.setCancel(false);
    engine.setPath(QDir::toNativeSeparators(root));
    engine.setWildCard(wildCard);
    engine.setKeyWord(keyWord);
    engine.setCompare(compare);
}

// Takes the engine's events as the window does, and writes them down as "D P" and
// "D L line column name"; may destroy the engine at its second occurrence.
struct DirectRecorder : EngineEvents
{
    QStringList *log = nullptr;
    ClassKTR *deleteAtSecondHit = nullptr;
    std::function<void()> atFirstHit;
    int hits = 0;
    void engineListProcess(int y, int x, int, const QString &, const QString &path, bool &) override
    {
        *log << QStringLiteral("D L %1 %2 %3").arg(y).arg(x).arg(QFileInfo(path).fileName());
        if (path.isEmpty())
            return;
        ++hits;
        if (hits == 1 && atFirstHit)
            atFirstHit();
        if (hits == 2 && deleteAtSecondHit)
            delete std::exchange(deleteAtSecondHit, nullptr);
    }
    void engineProcessing() override { *log << QStringLiteral("D P"); }
};

const QString endEvent0 = QStringLiteral("L 0 0 0 ||  0");
const QString endEvent1 = QStringLiteral("L 0 0 0 ||  1");

} // namespace

class TestClassKTR : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PendingMessages::setSliceMs(0); // every pending-messages point really runs the loop
    }

    void newObject()
    {
        ClassKTR engine;
        QCOMPARE(engine.KeyWord(), QString());
        QCOMPARE(engine.Compare(), 0);
        QCOMPARE(engine.Cancel(), false);
        engine.setPath("/x");
        engine.setWildCard("*.c");
        engine.setKeyWord("k");
        engine.setCompare(1);
        engine.setCancel(true);
        QCOMPARE(engine.Path(), QString("/x"));
        QCOMPARE(engine.WildCard(), QString("*.c"));
        QCOMPARE(engine.KeyWord(), QString("k"));
        QCOMPARE(engine.Compare(), 1);
        QCOMPARE(engine.Cancel(), true);
    }

    // Line, column, position and line text of each occurrence in one file.
    void occurrences_data()
    {
        QTest::addColumn<bool>("lookAhead");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<int>("compare");
        QTest::addColumn<QStringList>("expected");
        auto row = [](const char *name, const QByteArray &bytes, const QString &kw, int compare,
                      const QStringList &expected) {
            addModes(name, [&](QTestData &r) { r << bytes << kw << compare << expected; });
        };
        row("first character, CR LF", "kw\r\nabc", "kw", 0, {"0 1 1 |kw|"});
        row("first character, LF", "kw\nabc", "kw", 0, {"0 1 1 |kw|"});
        row("middle line, CR LF", "x\r\nab kw cd\r\nzz", "kw", 0, {"1 4 7 |ab kw cd|"});
        row("middle line, LF", "x\nab kw cd\nzz", "kw", 0, {"1 4 6 |ab kw cd|"});
        row("after an empty line, CR LF", "ab\r\n\r\ncd kw", "kw", 0, {"2 4 10 |cd kw|"});
        row("after an empty line, LF", "ab\n\ncd kw", "kw", 0, {"2 4 8 |cd kw|"});
        row("no line end", "abcdkwxyz", "kw", 0, {"0 5 5 |abcdkwxyz|"});
        row("lone CR", "ab\rcd kw", "kw", 0, {"1 4 7 |cd kw|"});
        row("mixed line ends", "a\r\nb\nc\rkw\r\n", "kw", 0, {"3 1 8 |kw|"});
        row("LF CR is two ends", "a\n\rkw", "kw", 0, {"2 1 4 |kw|"});
        row("overlapping", "aaaa", "aa", 0, {"0 1 1 |aaaa|", "0 2 2 |aaaa|", "0 3 3 |aaaa|"});
        row("hits on several lines", "kw\nkw kw\n\nxkw", "kw", 0,
            {"0 1 1 |kw|", "1 1 4 |kw kw|", "1 4 7 |kw kw|", "3 2 12 |xkw|"});
        row("case counts", "KW kw", "kw", 0, {"0 4 4 |KW kw|"});
        row("case ignored", "KW kw", "kw", 1, {"0 1 1 |KW kw|", "0 4 4 |KW kw|"});
        row("case ignored, upper keyword", "kw", "KW", 1, {"0 1 1 |kw|"});
        row("kelvin sign folds to k", "\xe2\x84\xaaw", "kw", 1, {u"0 1 1 |\u212Aw|"_qs});
        row("kelvin sign exact", "\xe2\x84\xaaw", "kw", 0, {});
        row("long s folds to s", "\xc5\xbf", "S", 1, {u"0 1 1 |\u017F|"_qs});
        row("non-ASCII case", "\xc3\x84" "BC \xc3\xa4" "bc", u"\u00e4b"_qs, 1,
            {u"0 1 1 |\u00c4BC \u00e4bc|"_qs, u"0 5 5 |\u00c4BC \u00e4bc|"_qs});
        row("final sigma", "\xce\xa3\xce\xb1\xcf\x82", u"\u03c3"_qs, 1,
            {u"0 1 1 |\u03a3\u03b1\u03c2|"_qs, u"0 3 3 |\u03a3\u03b1\u03c2|"_qs});
        row("simple folding keeps lengths", "STRASSE", u"stra\u00dfe"_qs, 1, {});
        row("surrogate pair counts two", "\xf0\x9f\x98\x80kw", "kw", 0, {u"0 3 3 |\U0001F600kw|"_qs});
        row("supplementary case", "\xf0\x90\x90\x80", u"\U00010428"_qs, 1, {u"0 1 1 |\U00010400|"_qs});
        row("three-byte characters", "\xe6\x97\xa5\xe6\x9c\xac kw", "kw", 0, {u"0 4 4 |\u65e5\u672c kw|"_qs});
        row("non-ASCII keyword", "a\xe6\x97\xa5\xe6\x9c\xac", u"\u672c"_qs, 0, {u"0 3 3 |a\u65e5\u672c|"_qs});
        row("Latin-1 bytes", "caf\xe9 kw", "kw", 0, {u"0 6 6 |caf\u00e9 kw|"_qs});
        row("UTF-8 BOM", "\xef\xbb\xbfkw", "kw", 0, {"0 1 1 |kw|"});
        row("UTF-16 LE BOM", QByteArray("\xff\xfek\0w\0\n\0k\0w\0", 12), "kw", 0, {"0 1 1 |kw|", "1 1 4 |kw|"});
        row("NUL bytes", QByteArray("\0\0kw\0", 5), "kw", 0, {QString::fromLatin1("0 3 3 |\0\0kw\0|", 13)});
        row("keyword longer than file", "k", "kw", 0, {});
        row("empty file", "", "kw", 0, {});
        row("empty keyword", "abc", "", 0, {});
    }
    void occurrences()
    {
        QFETCH(bool, lookAhead);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, keyWord);
        QFETCH(int, compare);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        writeFile(dir.path() + "/f.txt", bytes);
        ClassKTR engine;
        prepare(engine, dir.path(), "*.*", keyWord, compare, lookAhead);
        EngineRecorder rec(engine, dir.path());
        QCOMPARE(engine.Run(), 0);
        QStringList want;
        for (const QString &e : expected)
            want << "L " + e + " f.txt 0";
        want << endEvent0;
        QCOMPARE(rec.hits(), want);
        QCOMPARE(rec.ticks(), 1 + int(expected.size()) + 1);
    }

    // The order of ticks and occurrences over a small tree.
    void eventSequence_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("tree", [](QTestData &) {});
    }
    void eventSequence()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a/one.txt", "kw kw");
        writeFile(dir.path() + "/b.dat", "kw");
        writeFile(dir.path() + "/c.txt", "nothing");
        QStringList expected = {
            "P",                                  // a
            "P",                                  // a/one.txt
            "L 0 1 1 |kw kw| a/one.txt 0", "P",
            "L 0 4 4 |kw kw| a/one.txt 0", "P",
            "P",                                  // b.dat: its name does not match
            "P",                                  // c.txt: no occurrence
        };
#ifdef Q_OS_UNIX
        // Windows has no FIFO in its folders.
        QVERIFY(::mkfifo(QFile::encodeName(dir.path() + "/d.txt").constData(), 0644) == 0);
        expected << "P"; // d.txt: a FIFO, never read
#endif
        expected << "P" << endEvent0; // the end of the walk
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        QCOMPARE(engine.Run(), 0);
        QCOMPARE(rec.events, expected);
    }

    // After a stop one more occurrence of the file may come, then no tick, and the walk ends.
    void stopRule_data()
    {
        QTest::addColumn<bool>("lookAhead");
        QTest::addColumn<QString>("stopOn"); // the event on which the handler stops
        QTest::addColumn<QStringList>("expected");
        const QStringList start = {"P", "L 0 1 1 |kw kw kw| f1.txt 0", "P"};
        addModes("in ListProcess of the 2nd hit", [&](QTestData &r) {
            r << QString("L 0 4 4 |kw kw kw| f1.txt 0")
              << (start + QStringList{"L 0 4 4 |kw kw kw| f1.txt 0", "P", endEvent1});
        });
        addModes("in the tick after the 1st hit", [&](QTestData &r) {
            r << QString("P#2") << (start + QStringList{"L 0 4 4 |kw kw kw| f1.txt 1", "P", endEvent1});
        });
        addModes("in the tick after the last hit", [&](QTestData &r) {
            r << QString("P#6")
              << (start + QStringList{"L 0 4 4 |kw kw kw| f1.txt 0", "P", "L 0 7 7 |kw kw kw| f1.txt 0",
                                      "P", "P", endEvent1});
        });
        addModes("in the tick of a file entry", [&](QTestData &r) {
            r << QString("P#0") << QStringList{"P", "L 0 1 1 |kw kw kw| f1.txt 1", "P", endEvent1};
        });
    }
    void stopRule()
    {
        QFETCH(bool, lookAhead);
        QFETCH(QString, stopOn);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        writeFile(dir.path() + "/f1.txt", "kw kw kw");
        writeFile(dir.path() + "/f2.txt", "kw");
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        rec.onEvent = [&](qsizetype index) {
            const QString &e = rec.events.at(index);
            if (e == stopOn || (e == "P" && stopOn == "P#" + QString::number(index)))
                engine.setCancel(true);
        };
        QCOMPARE(engine.Run(), -1);
        QCOMPARE(rec.events, expected);
    }

    void endOfWalkWithoutMatches_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("no match", [](QTestData &) {});
    }
    void endOfWalkWithoutMatches()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        writeFile(dir.path() + "/x/a.bin", "kw");
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        QCOMPARE(engine.Run(), 0);
        QCOMPARE(rec.events, QStringList({"P", "P", "P", endEvent0}));

        // A root that does not exist: only the end, and -1.
        rec.events.clear();
        engine.setPath(QDir::toNativeSeparators(dir.path() + "/missing"));
        QCOMPARE(engine.Run(), -1);
        QCOMPARE(rec.events, QStringList({"P", endEvent0}));
    }

    void secondRunGivesTheSame_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("again", [](QTestData &) {});
    }
    void secondRunGivesTheSame()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "kw\nkw");
        writeFile(dir.path() + "/b/c.txt", "xkw");
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        rec.onEvent = [&](qsizetype index) {
            if (index == 2)
                engine.setCancel(true);
        };
        QCOMPARE(engine.Run(), -1);
        rec.onEvent = nullptr;
        rec.events.clear();
        engine.setCancel(false);
        QCOMPARE(engine.Run(), 0);
        const QStringList first = rec.events;
        rec.events.clear();
        QCOMPARE(engine.Run(), 0);
        QCOMPARE(rec.events, first);
        QCOMPARE(rec.hits().size(), 4);
    }

    // A search started right after a stop enters Run of the same engine inside the ending
    // walk: it runs whole first, its end leaves Cancel true, and then the stopped walk ends.
    // When the start comes while a file still has occurrences, the stopped scan reads the new
    // keyword, reports one more occurrence with it, and stops.
    void nestedRunAfterStop_data()
    {
        QTest::addColumn<bool>("lookAhead");
        QTest::addColumn<QString>("stopOn");
        QTest::addColumn<QString>("newKeyWord");
        QTest::addColumn<QStringList>("expected");
        const QStringList inner = {"P", "L 0 2 2 |kw kw kw| f1.txt 0", "P", "L 0 5 5 |kw kw kw| f1.txt 0",
                                   "P", "P", "P", endEvent0};
        addModes("stop in ListProcess", [&](QTestData &r) {
            r << QString("L 0 4 4 |kw kw kw| f1.txt 0") << QString("w k")
              << QStringList{"P", "L 0 1 1 |kw kw kw| f1.txt 0", "P", "L 0 4 4 |kw kw kw| f1.txt 0"}
                     + inner + QStringList{"P", endEvent1};
        });
        addModes("stop in a tick between hits", [&](QTestData &r) {
            r << QString("P#2") << QString("w k")
              << QStringList{"P", "L 0 1 1 |kw kw kw| f1.txt 0", "P"} + inner
                     + QStringList{"L 0 2 2 |kw kw kw| f1.txt 1", "P", endEvent1};
        });
    }
    void nestedRunAfterStop()
    {
        QFETCH(bool, lookAhead);
        QFETCH(QString, stopOn);
        QFETCH(QString, newKeyWord);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        writeFile(dir.path() + "/f1.txt", "kw kw kw");
        writeFile(dir.path() + "/f2.txt", "kw");
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        bool started = false;
        int innerResult = 1;
        rec.onEvent = [&](qsizetype index) {
            const QString &e = rec.events.at(index);
            if (e.startsWith("L 0 0 0"))
                engine.setCancel(true); // the search window does so at every end
            if (!started && (e == stopOn || (e == "P" && stopOn == "P#" + QString::number(index)))) {
                started = true;
                engine.setCancel(true);
                // The new start comes from the event loop, as a click would.
                QTimer::singleShot(0, &engine, [&] {
                    prepare(engine, dir.path(), "*.txt", newKeyWord, 0, lookAhead);
                    innerResult = engine.Run();
                });
            }
        };
        QCOMPARE(engine.Run(), -1);
        QCOMPARE(innerResult, 0);
        QCOMPARE(rec.events, expected);
    }

    // A handler that destroys the engine ends the search without touching it again.
    void destroyedByHandler_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("destroyed", [](QTestData &) {});
    }
    void destroyedByHandler()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "kw kw kw");
        writeFile(dir.path() + "/b.txt", "kw kw kw");
        auto *engine = new ClassKTR;
        prepare(*engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        int hits = 0;
        connect(engine, &ClassKTR::ListProcess, this, [&](int, int, int, const QString &, const QString &, bool &) {
            if (++hits == 2)
                delete engine;
        });
        QCOMPARE(engine->Run(), -1);
        QCOMPARE(hits, 2);
    }

    // The direct receiver takes every event just before the signal's receivers do, and one that
    // destroys the engine ends the search at once: the signal of that event is not raised.
    void directReceiver_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("direct", [](QTestData &) {});
    }
    void directReceiver()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "kw kw");
        writeFile(dir.path() + "/b.txt", "kw");
        for (const bool destroy : {false, true}) {
            QStringList log;
            auto *engine = new ClassKTR;
            prepare(*engine, dir.path(), "*.txt", "kw", 0, lookAhead);
            DirectRecorder direct;
            direct.log = &log;
            direct.deleteAtSecondHit = destroy ? engine : nullptr;
            engine->setDirectReceiver(&direct);
            connect(engine, &ClassKTR::Processing, this, [&log] { log << QStringLiteral("S P"); });
            connect(engine, &ClassKTR::ListProcess, this,
                    [&log](int y, int x, int, const QString &, const QString &path, bool &) {
                        log << QStringLiteral("S L %1 %2 %3").arg(y).arg(x).arg(QFileInfo(path).fileName());
                    });
            const QStringList untilSecondHit = {"D P", "S P", "D L 0 1 a.txt", "S L 0 1 a.txt", "D P", "S P",
                                                "D L 0 4 a.txt"};
            if (destroy) {
                QCOMPARE(engine->Run(), -1);
                QCOMPARE(log, untilSecondHit);
                continue;
            }
            QCOMPARE(engine->Run(), 0);
            const QStringList rest = {"S L 0 4 a.txt", "D P", "S P", "D P", "S P", "D L 0 1 b.txt", "S L 0 1 b.txt",
                                      "D P", "S P", "D P", "S P", "D L 0 0 ", "S L 0 0 "};
            QCOMPARE(log, untilSecondHit + rest);
            delete engine;
        }
    }

    // The look-ahead gives the very events of the walk on one thread, also when a stop comes at
    // any point: over a tree of many folders and files of every kind, a file with enough
    // occurrences to be parked, and names that do not match.
    void lookAheadMatchesSequential_data()
    {
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<int>("compare");
        QTest::addColumn<qint64>("chunk"); // bytes the file scan reads at a time
        QTest::newRow("kw exact") << "kw" << 0 << qint64(4 << 20);
        QTest::newRow("kw caseless") << "KW" << 1 << qint64(4 << 20);
        QTest::newRow("one letter") << "a" << 0 << qint64(4 << 20);
        QTest::newRow("non-ASCII caseless") << u"\u00e9"_qs << 1 << qint64(4 << 20);
        QTest::newRow("kw, files in small chunks") << "kw" << 0 << qint64(64);
    }
    void lookAheadMatchesSequential()
    {
        QFETCH(QString, keyWord);
        QFETCH(int, compare);
        QFETCH(qint64, chunk);
        FileScanner::setChunkBytes(chunk);
        const auto restoreChunk = qScopeGuard([] { FileScanner::setChunkBytes(4 << 20); });
        QTemporaryDir dir;
        QRandomGenerator rng(12345);
        static const QList<QByteArray> parts = {"a", "kw ", "KW", "\r\n", "\n", "\r", "\xc3\xa9", "\xc3\x89",
                                                "\xf0\x9f\x98\x80", "\xff", QByteArray("\0", 1), "x y "};
        for (int f = 0; f < 400; ++f) {
            QString folder = dir.path();
            for (int depth = int(rng.bounded(4)); depth > 0; --depth)
                folder += QStringLiteral("/d%1").arg(rng.bounded(3));
            QByteArray bytes;
            const int pieces = int(rng.bounded(60));
            const bool binary = rng.bounded(10) == 0;
            for (int k = 0; k < pieces; ++k) {
                const QByteArray &part = parts.at(int(rng.bounded(quint32(parts.size()))));
                if (binary || (part != "\xff" && part.size() != 1) || part == "a" || part == "\n" || part == "\r")
                    bytes += part;
            }
            writeFile(QStringLiteral("%1/f%2.%3").arg(folder).arg(f).arg(rng.bounded(4) == 0 ? "bin" : "txt"), bytes);
        }
        writeFile(dir.path() + "/d0/many.txt", QByteArray(20000, 'a') + "\nkw");
        // The pending messages need not run at every step here; it only costs time.
        PendingMessages::setSliceMs(8);
        const auto restoreSlice = qScopeGuard([] { PendingMessages::setSliceMs(0); });

        auto events = [&](bool lookAhead, int stopAt) {
            ClassKTR engine;
            prepare(engine, dir.path(), "*.txt", keyWord, compare, lookAhead);
            EngineRecorder rec(engine, dir.path());
            rec.onEvent = [&](qsizetype index) {
                if (index == stopAt)
                    engine.setCancel(true);
            };
            const int result = engine.Run();
            rec.events << QString::number(result);
            return rec.events;
        };
        const QStringList whole = events(false, -1);
        QVERIFY(whole.size() > 1000);
        QCOMPARE(events(true, -1), whole);
        for (const int stopAt : {0, 1, 5, 77, 300, 1000, int(whole.size()) / 2, int(whole.size()) - 3})
            QCOMPARE(events(true, stopAt), events(false, stopAt));
    }

    // A handler (a viewer saving, say) changes files the look-ahead has already read: at
    // their turn they are read again, as the walk on one thread reads them then. c.txt is
    // rewritten, d.txt rewritten to the same size with its modification time put back,
    // e.txt removed; in sub/, listed ahead, f.txt is removed and g.txt added; in w/, where
    // nothing else changes, l.txt, a link (POSIX: on Windows making one takes a privilege),
    // and n.txt, a second name, have their files rewritten outside the tree.
    void changedBeforeTurn()
    {
        auto events = [](bool lookAhead) {
            QTemporaryDir outside;
            QTemporaryDir dir;
            const QString root = dir.path();
            writeFile(outside.path() + "/linked", "kw");
            writeFile(outside.path() + "/named", "kw");
            [&] {
                QVERIFY(QDir().mkpath(root + "/w"));
#ifdef Q_OS_UNIX
                QVERIFY(QFile::link(outside.path() + "/linked", root + "/w/l.txt"));
#endif
                QVERIFY(hardLink(outside.path() + "/named", root + "/w/n.txt"));
            }();
            writeFile(root + "/a.txt", "kw");
            writeFile(root + "/c.txt", "kw kw");
            writeFile(root + "/d.txt", "kw kw");
            writeFile(root + "/e.txt", "kw");
            writeFile(root + "/sub/f.txt", "kw");
            writeFile(root + "/sub/h.txt", "kw");
            writeFile(root + "/sub/deeper/k.txt", "kw"); // found ahead under the changed folder
            // Older than a tick of the file times' clock, so that a change shows in them.
            QTest::qWait(50);
            ClassKTR engine;
            prepare(engine, root, "*.txt", "kw", 0, lookAhead);
            EngineRecorder rec(engine, root);
            bool changed = false;
            rec.onEvent = [&](qsizetype index) {
                if (changed || !rec.events.at(index).startsWith("L "))
                    return;
                changed = true;
                // Let the workers read everything first.
                QTest::qWait(100);
                writeFile(root + "/c.txt", "x kw\nkw kw kw");
                rewriteKeepingTime(root + "/d.txt", "kwxkw");
                QVERIFY(QFile::remove(root + "/e.txt"));
                QVERIFY(QFile::remove(root + "/sub/f.txt"));
                writeFile(root + "/sub/g.txt", "kw kw");
                writeFile(outside.path() + "/linked", "kw kw");
                QFile named(outside.path() + "/named"); // rewritten in place: the same file
                QVERIFY(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QVERIFY(named.write("x kw") == 4);
            };
            [&] { QCOMPARE(engine.Run(), 0); }();
            return rec.events;
        };
        const QStringList sequential = events(false);
        QVERIFY(sequential.contains("L 1 1 6 |kw kw kw| c.txt 0"));
        QVERIFY(sequential.contains("L 0 4 4 |kwxkw| d.txt 0"));
        QVERIFY(sequential.contains("L 0 4 4 |kw kw| sub/g.txt 0"));
#ifdef Q_OS_UNIX
        QVERIFY(sequential.contains("L 0 4 4 |kw kw| w/l.txt 0"));
#endif
        QVERIFY(sequential.contains("L 0 3 3 |x kw| w/n.txt 0"));
        QVERIFY(sequential.contains("L 0 1 1 |kw| sub/deeper/k.txt 0"));
        QCOMPARE(events(true), sequential);
    }

    // A file read ahead and changed before its turn by code other than the window's kind of
    // receiver (the event loop: a viewer's save, say; or a receiver of the signals) is reported
    // as it is at its turn. The event loop runs rarely here, so that nothing else tells.
    void changedByOutsideCode_data()
    {
        QTest::addColumn<bool>("lookAhead");
        QTest::addColumn<bool>("byReceiver");
        addModes("event loop", [](QTestData &row) { row << false; });
        addModes("receiver", [](QTestData &row) { row << true; });
    }
    void changedByOutsideCode()
    {
        QFETCH(bool, lookAhead);
        QFETCH(bool, byReceiver);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "kw");
        writeFile(dir.path() + "/b.txt", "kw");
        QTest::qWait(50); // older than a tick of the file times' clock
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        QStringList log;
        DirectRecorder direct;
        direct.log = &log;
        const auto change = [&] {
            QThread::msleep(100); // the workers read b.txt meanwhile
            writeFile(dir.path() + "/b.txt", "x kw kw");
        };
        bool changed = false;
        if (byReceiver) {
            connect(&engine, &ClassKTR::ListProcess, this, [&](int, int, int, const QString &, const QString &, bool &) {
                if (!std::exchange(changed, true))
                    change();
            });
        } else {
            direct.atFirstHit = [&] { QTimer::singleShot(0, change); };
        }
        engine.setDirectReceiver(&direct);
        PendingMessages::setSliceMs(byReceiver ? 60000 : 0);
        const auto sliceBack = qScopeGuard([] { PendingMessages::setSliceMs(0); });
        QCOMPARE(engine.Run(), 0);
        QVERIFY2(log.contains("D L 0 3 b.txt") && log.contains("D L 0 6 b.txt"), qPrintable(log.join(", ")));
        QVERIFY(!log.contains("D L 0 1 b.txt"));
    }

#ifdef Q_OS_WIN
    // A file another program holds with no sharing is passed over with its tick, without a
    // wait, and the walk goes on to the next; one held open for writing is searched.
    void heldFiles_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("held", [](QTestData &) {});
    }
    void heldFiles()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "kw");
        writeFile(dir.path() + "/b.txt", "kw");
        writeFile(dir.path() + "/c.txt", "kw");
        WinFiles::HeldFile locked(dir.path() + "/b.txt", GENERIC_READ, 0);
        WinFiles::HeldFile writing(dir.path() + "/c.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        QVERIFY(locked.isOpen() && writing.isOpen());
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        QCOMPARE(engine.Run(), 0);
        QCOMPARE(rec.events, QStringList({"P", "L 0 1 1 |kw| a.txt 0", "P", "P", "P", "L 0 1 1 |kw| c.txt 0",
                                          "P", "P", endEvent0}));
    }

    // A file whose path is longer than MAX_PATH is found and read.
    void deepFile_data()
    {
        QTest::addColumn<bool>("lookAhead");
        addModes("deep", [](QTestData &) {});
    }
    void deepFile()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        const WinFiles::DeepFile deep(dir.path(), "x kw");
        const QString path = deep.path();
        QVERIFY(path.size() > MAX_PATH);
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, lookAhead);
        EngineRecorder rec(engine, dir.path());
        QCOMPARE(engine.Run(), 0);
        const QString relative = QDir::fromNativeSeparators(path.mid(QDir::toNativeSeparators(dir.path()).size() + 1));
        QCOMPARE(rec.hits(), QStringList({"L 0 3 3 |x kw| " + relative + " 0", endEvent0}));
    }
#endif

    // A file that vanishes before its turn is skipped with its one tick.
    void vanishedFile()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "kw");
        writeFile(dir.path() + "/b.txt", "kw");
        ClassKTR engine;
        prepare(engine, dir.path(), "*.txt", "kw", 0, false);
        EngineRecorder rec(engine, dir.path());
        rec.onEvent = [&](qsizetype index) {
            if (index == 1)
                QVERIFY(QFile::remove(dir.path() + "/b.txt"));
        };
        QCOMPARE(engine.Run(), 0);
        QCOMPARE(rec.events, QStringList({"P", "L 0 1 1 |kw| a.txt 0", "P", "P", "P", endEvent0}));
    }
};

QTEST_GUILESS_MAIN(TestClassKTR)
#include "tst_classktr.moc"
