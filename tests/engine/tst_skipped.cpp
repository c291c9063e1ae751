// What a search did not read, and why: each kind of entry it skips, in walk order, the same
// with the look-ahead and without it; what it was not asked for is no skip; a stop keeps what
// came before it only; every Run begins afresh.

#include "ClassKTR.h"
#include "FaultFiles.h"
#include "NativePath.h"
#include "SkippedEntries.h"
#include "WalkFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include "NobodyRunner.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Bytes the encoding choice cannot place in any legacy encoding (C1 controls and bytes that
// windows-1252 leaves undefined): read as Latin-1, by its fallback.
const QByteArray Untellable("kw \x81\x8d\x8f\x90\x9d\n");

// One search's outcome as text, so that a search run by another user in a child process can
// hand it over: "S <path> <reason>" per skip, "C <count>..." by reason, "H <path>" per file
// with occurrences, "R <result>". Paths relative to the root, in their native bytes.
QByteArray report(ClassKTR &engine, const QString &root, int result, const QStringList &hitPaths)
{
    auto relative = [&root](const QString &path) { return NativePath::toNative(path.mid(root.size() + 1)); };
    QByteArray text;
    for (const SkippedEntry &entry : engine.skipped().entries())
        text += "S\t" + relative(entry.path) + '\t' + QByteArray::number(int(entry.reason)) + '\n';
    text += 'C';
    for (int reason = 0; reason < SkipReasonCount; ++reason)
        text += '\t' + QByteArray::number(engine.skipped().count(SkipReason(reason)));
    text += '\n';
    for (const QString &path : hitPaths)
        text += "H\t" + relative(path) + '\n';
    text += "R\t" + QByteArray::number(result) + '\n';
    return text;
}

QByteArray search(const QString &root, const QString &wildCard, bool lookAhead)
{
    ClassKTR engine;
    engine.setPath(root);
    engine.setWildCard(wildCard);
    engine.setKeyWord(QStringLiteral("kw"));
    engine.setLookAhead(lookAhead);
    QStringList hitPaths;
    QObject::connect(&engine, &ClassKTR::ListProcess,
                     [&hitPaths](int, int, int, const QString &, const QString &path, bool &) {
                         if (!path.isEmpty() && (hitPaths.isEmpty() || hitPaths.last() != path))
                             hitPaths << path;
                     });
    const int result = engine.Run();
    return report(engine, root, result, hitPaths);
}

struct Outcome
{
    QStringList skips; // "<path> | <reason text>"
    QList<qint64> counts;
    QStringList hits;
    int result = -2;
};

Outcome parse(const QByteArray &text)
{
    Outcome outcome;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields[0] == "S")
            outcome.skips << NativePath::fromNative(fields[1]) + QStringLiteral(" | ")
                    + skipReasonText(SkipReason(fields[2].toInt()));
        else if (fields[0] == "C")
            for (qsizetype i = 1; i < fields.size(); ++i)
                outcome.counts << fields[i].toLongLong();
        else if (fields[0] == "H")
            outcome.hits << NativePath::fromNative(fields[1]);
        else if (fields[0] == "R")
            outcome.result = fields[1].toInt();
    }
    return outcome;
}

QString skip(const QString &path, SkipReason reason)
{
    return path + QStringLiteral(" | ") + skipReasonText(reason);
}

// Counts by reason of a list made by skip().
QList<qint64> countsOf(const QStringList &skips)
{
    QList<qint64> counts(SkipReasonCount, 0);
    for (const QString &entry : skips)
        for (int reason = 0; reason < SkipReasonCount; ++reason)
            counts[reason] += entry.endsWith(QStringLiteral(" | ") + skipReasonText(SkipReason(reason)));
    return counts;
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && FaultFiles::putFile(path, bytes);
}

#ifdef Q_OS_UNIX
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(native(path).constData(), 0644) == 0;
}

bool makeLink(const QString &path, const char *target)
{
    return ::symlink(target, native(path).constData()) == 0;
}

// levels folders "d" below folder, each made inside the one above (the path grows past
// PATH_MAX), and a file name with bytes at the bottom.
bool makeDeepFile(const QString &folder, int levels, const char *name, const QByteArray &bytes)
{
    int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < levels; ++level) {
        const int next = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    const bool written = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (file >= 0)
        ::close(file);
    return written;
}

// A file named by a path that may hold escaped bytes (NativePath), which QFile cannot name.
bool putNative(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(NativePath::toNative(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Runs both searches (sequential, then with the look-ahead) after prepare. Root ignores
// permission bits, so as root they run as nobody in a child process, the tree handed over to
// nobody before prepare; the outcomes come back through a pipe.
bool searchAsNobody(const QString &root, const QString &wildCard, const std::function<bool()> &prepare,
                    QList<Outcome> &outcomes, QString &why)
{
    if (::geteuid() != 0) {
        if (!prepare())
            return false;
        for (const bool lookAhead : {false, true})
            outcomes << parse(search(root, wildCard, lookAhead));
        return true;
    }
    if (!NobodyRunner::available(why))
        return false;
    int fds[2];
    if (!NobodyRunner::handOver(root) || !prepare() || ::pipe(fds) != 0) {
        why = QStringLiteral("the fixture could not be made");
        return false;
    }
    constexpr char separator = '\x1e';
    const int code = NobodyRunner::runInChild(false, {}, [&] {
        ::close(fds[0]);
        QByteArray all;
        for (const bool lookAhead : {false, true})
            all += search(root, wildCard, lookAhead) + separator;
        const bool written = ::write(fds[1], all.constData(), size_t(all.size())) == all.size();
        ::close(fds[1]);
        return written ? 0 : 1;
    });
    ::close(fds[1]);
    QByteArray all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    ::close(fds[0]);
    if (code != 0) {
        why = QStringLiteral("the search as nobody ended with %1").arg(code);
        return false;
    }
    for (const QByteArray &part : all.split(separator))
        if (!part.isEmpty())
            outcomes << parse(part);
    return true;
}
#endif

using MakeTree = std::function<bool(const QString &root)>;

} // namespace

Q_DECLARE_METATYPE(MakeTree)

class tst_skipped : public QObject
{
    Q_OBJECT

private slots:
    void collectorBound();
    void keywordChanged_data();
    void keywordChanged();
#ifdef Q_OS_WIN
    void windowsLinks();
#endif
#ifdef Q_OS_UNIX
    void everyKind();
    void notSkipped_data();
    void notSkipped();
    void stoppedEarly_data();
    void stoppedEarly();
    void nestedRun_data();
    void nestedRun();
    void foldersLeftOut_data();
    void foldersLeftOut();
#endif
};

// The first entries are kept in their order; the rest are only counted, by reason.
void tst_skipped::collectorBound()
{
    SkippedEntries skipped(3);
    const SkipReason reasons[] = {SkipReason::FileNotRead, SkipReason::SpecialFile, SkipReason::FileNotRead,
                                  SkipReason::FolderLink, SkipReason::FileNotRead};
    for (int i = 0; i < 5; ++i)
        skipped.add(QString::number(i), reasons[i]);
    const std::vector<SkippedEntry> kept = {{QStringLiteral("0"), SkipReason::FileNotRead},
                                            {QStringLiteral("1"), SkipReason::SpecialFile},
                                            {QStringLiteral("2"), SkipReason::FileNotRead}};
    QVERIFY(skipped.entries() == kept);
    QCOMPARE(skipped.total(), 5);
    QCOMPARE(skipped.dropped(), 2);
    QCOMPARE(skipped.count(SkipReason::FileNotRead), 3);
    QCOMPARE(skipped.count(SkipReason::FolderLink), 1);
    QCOMPARE(skipped.count(SkipReason::FolderNotOpened), 0);
    skipped.clear();
    QVERIFY(skipped.isEmpty());
    QVERIFY(skipped.entries().empty());
    QCOMPARE(skipped.count(SkipReason::FileNotRead), 0);
}

void tst_skipped::keywordChanged_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::newRow("sequential") << false;
    QTest::newRow("look-ahead") << true;
}

// A keyword changed by a handler at the first occurrence: the look-ahead's scans no longer
// hold, the file being reported is read again and the rest is read at its turn. The files
// read by the fallback are told all the same.
void tst_skipped::keywordChanged()
{
    QFETCH(bool, lookAhead);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QVERIFY(putFile(root + QStringLiteral("/1-legacy.txt"), Untellable + Untellable));
    QVERIFY(putFile(root + QStringLiteral("/2-plain.txt"), "kw\n"));
    QVERIFY(putFile(root + QStringLiteral("/3-legacy.txt"), Untellable));

    ClassKTR engine;
    engine.setPath(root);
    engine.setKeyWord(QStringLiteral("kw"));
    engine.setLookAhead(lookAhead);
    QStringList hitPaths;
    QObject::connect(&engine, &ClassKTR::ListProcess, [&](int, int, int, const QString &, const QString &path, bool &) {
        if (path.isEmpty())
            return;
        hitPaths << path.mid(root.size() + 1);
        engine.setKeyWord(QStringLiteral("k"));
    });
    QCOMPARE(engine.Run(), 0);
    QCOMPARE(hitPaths, (QStringList{QStringLiteral("1-legacy.txt"), QStringLiteral("1-legacy.txt"),
                                    QStringLiteral("2-plain.txt"), QStringLiteral("3-legacy.txt")}));
    const Outcome outcome = parse(report(engine, root, 0, {}));
    const QStringList skips = {skip(QStringLiteral("1-legacy.txt"), SkipReason::DecodedByFallback),
                               skip(QStringLiteral("3-legacy.txt"), SkipReason::DecodedByFallback)};
    QCOMPARE(outcome.skips, skips);
    QCOMPARE(outcome.counts, countsOf(skips));
}

#ifdef Q_OS_WIN
// Links to folders, junctions and links that lead nowhere: none is followed, each is told.
void tst_skipped::windowsLinks()
{
    QTemporaryDir tmp;
    const QString root = WalkFixtures::native(tmp.filePath(QStringLiteral("root")));
    const WalkFixtures::RemovedAtEnd removed(root);
    QVERIFY(putFile(root + QStringLiteral("\\sub\\a.txt"), "kw\n"));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("\\dangling.txt"), QStringLiteral("nowhere.txt"), false));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("\\link"), QStringLiteral("sub"), true));
    QStringList skips = {skip(QStringLiteral("link"), SkipReason::FolderLink)};
    // Wine lists no dangling link at all, and makes no junction.
    if (!WalkFixtures::underWine()) {
        QVERIFY(WalkFixtures::makeJunction(root + QStringLiteral("\\junction"), root + QStringLiteral("\\sub")));
        skips.prepend(skip(QStringLiteral("junction"), SkipReason::FolderLink));
        skips.prepend(skip(QStringLiteral("dangling.txt"), SkipReason::BrokenLink));
    }
    for (const bool lookAhead : {false, true}) {
        const Outcome outcome = parse(search(root, QStringLiteral("*.txt"), lookAhead));
        QVERIFY2(outcome.skips == skips, qPrintable(outcome.skips.join(u'\n')));
        QCOMPARE(outcome.counts, countsOf(skips));
        QCOMPARE(outcome.hits, QStringList{QStringLiteral("sub\\a.txt")});
    }
}
#endif

#ifdef Q_OS_UNIX
// A tree with one entry of every kind the search skips, beside entries it reads although
// they look odd (a name that is no UTF-8, a file deeper than PATH_MAX) and odd entries the
// wildcard leaves out. Both ways of walking list the same skips, in walk order.
void tst_skipped::everyKind()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("root"));
    QVERIFY(putFile(root + QStringLiteral("/a.txt"), "kw\n"));
    QVERIFY(putFile(root + QStringLiteral("/closed/inner.txt"), "kw\n"));
    QVERIFY(makeLink(root + QStringLiteral("/dangling.txt"), "nowhere"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/deep")));
    QVERIFY(makeDeepFile(root + QStringLiteral("/deep"), PATH_MAX / 2 + 10, "deep.txt", "kw\n"));
    QVERIFY(makeFifo(root + QStringLiteral("/fifo.dat")));
    QVERIFY(makeFifo(root + QStringLiteral("/fifo.txt")));
    QVERIFY(putFile(root + QStringLiteral("/legacy.txt"), Untellable));
    QVERIFY(makeLink(root + QStringLiteral("/link"), "sub"));
    QVERIFY(putFile(root + QStringLiteral("/locked.dat"), "kw\n"));
    QVERIFY(putFile(root + QStringLiteral("/locked.txt"), "kw\n"));
    const QString oddName = NativePath::fromNative("name-\xff.txt");
    QVERIFY(putNative(root + u'/' + oddName, "kw\n"));
    QVERIFY(makeLink(root + QStringLiteral("/null.txt"), "/dev/null"));
    QVERIFY(putFile(root + QStringLiteral("/sub/b.txt"), "kw\n"));

    QList<Outcome> outcomes;
    QString why;
    const bool ran = searchAsNobody(root, QStringLiteral("*.txt"), [&root] {
        for (const char *locked : {"/closed", "/locked.dat", "/locked.txt"})
            if (::chmod(native(root + QString::fromLatin1(locked)).constData(), 0) != 0)
                return false;
        return true;
    }, outcomes, why);
    ::chmod(native(root + QStringLiteral("/closed")).constData(), 0755);
    if (!ran)
        QSKIP(qPrintable(QStringLiteral("permission bits cannot be tried: ") + why));

    const QStringList skips = {
        skip(QStringLiteral("closed"), SkipReason::FolderNotOpened),
        skip(QStringLiteral("dangling.txt"), SkipReason::BrokenLink),
        skip(QStringLiteral("fifo.txt"), SkipReason::SpecialFile),
        skip(QStringLiteral("legacy.txt"), SkipReason::DecodedByFallback),
        skip(QStringLiteral("link"), SkipReason::FolderLink),
        skip(QStringLiteral("locked.txt"), SkipReason::FileNotRead),
        skip(QStringLiteral("null.txt"), SkipReason::SpecialFile),
    };
    const QString deep = QStringLiteral("deep/") + QStringLiteral("d/").repeated(PATH_MAX / 2 + 10) + QStringLiteral("deep.txt");
    const QStringList hits = {QStringLiteral("a.txt"), deep, QStringLiteral("legacy.txt"), oddName,
                              QStringLiteral("sub/b.txt")};
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const char *mode = i == 0 ? "sequential" : "look-ahead";
        QVERIFY2(outcomes[i].skips == skips, qPrintable(QString::fromLatin1(mode) + u'\n' + outcomes[i].skips.join(u'\n')));
        QVERIFY2(outcomes[i].counts == countsOf(skips), mode);
        QVERIFY2(outcomes[i].hits == hits, mode);
        QVERIFY2(outcomes[i].result == 0, mode);
    }
    QCOMPARE(outcomes.size(), 2);
    QVERIFY(FaultFiles::removeTree(root));
}

// Entries that look like skips but are none: what the wildcard leaves out, and files that
// are read in an encoding that was told (UTF-8, a BOM, a binary file read byte for byte).
void tst_skipped::notSkipped_data()
{
    QTest::addColumn<QString>("wildCard");
    QTest::addColumn<MakeTree>("make");
    QTest::newRow("plain tree") << QStringLiteral("*") << MakeTree([](const QString &root) {
        return putFile(root + QStringLiteral("/a.txt"), "kw\n") && putFile(root + QStringLiteral("/sub/b.txt"), "kw\n")
            && QDir().mkpath(root + QStringLiteral("/empty"));
    });
    QTest::newRow("left out by the wildcard") << QStringLiteral("*.txt") << MakeTree([](const QString &root) {
        return putFile(root + QStringLiteral("/a.txt"), "kw\n") && makeFifo(root + QStringLiteral("/fifo.dat"))
            && makeLink(root + QStringLiteral("/dangling.dat"), "nowhere")
            && makeLink(root + QStringLiteral("/null.dat"), "/dev/null")
            && putFile(root + QStringLiteral("/legacy.dat"), Untellable);
    });
    QTest::newRow("encodings told") << QStringLiteral("*") << MakeTree([](const QString &root) {
        return putFile(root + QStringLiteral("/binary.bin"), QByteArray("kw\0\x81\x8d\x8f\x90\x9d\xff\n", 11))
            && putFile(root + QStringLiteral("/bom.txt"), "\xff\xfek\0w\0\n\0")
            && putFile(root + QStringLiteral("/utf8.txt"), "kw caf\xc3\xa9\n");
    });
}

void tst_skipped::notSkipped()
{
    QFETCH(QString, wildCard);
    QFETCH(MakeTree, make);
    QTemporaryDir tmp;
    QVERIFY(make(tmp.path()));
    for (const bool lookAhead : {false, true}) {
        const Outcome outcome = parse(search(tmp.path(), wildCard, lookAhead));
        QVERIFY2(outcome.skips.isEmpty(), qPrintable(outcome.skips.join(u'\n')));
        QCOMPARE(outcome.counts, QList<qint64>(SkipReasonCount, 0));
        QVERIFY(!outcome.hits.isEmpty());
        QCOMPARE(outcome.result, 0);
    }
}

void tst_skipped::stoppedEarly_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::newRow("sequential") << false;
    QTest::newRow("look-ahead") << true;
}

// A stop at the first occurrence of a file read by the fallback: the skips before it are
// told (already while the search runs), that file and everything after it are not, although
// the look-ahead had seen them. The next Run begins afresh and tells all of them.
void tst_skipped::stoppedEarly()
{
    QFETCH(bool, lookAhead);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QVERIFY(makeFifo(root + QStringLiteral("/1-fifo.txt")));
    QVERIFY(putFile(root + QStringLiteral("/2-stop.txt"), Untellable + Untellable));
    QVERIFY(makeLink(root + QStringLiteral("/3-dangling.txt"), "nowhere"));
    QVERIFY(putFile(root + QStringLiteral("/4-legacy.txt"), Untellable));
    QVERIFY(makeFifo(root + QStringLiteral("/5-fifo.txt")));
    for (int i = 0; i < 50; ++i)
        QVERIFY(putFile(root + QStringLiteral("/6-more/%1.txt").arg(i), Untellable));

    ClassKTR engine;
    engine.setPath(root);
    engine.setWildCard(QStringLiteral("*.txt"));
    engine.setKeyWord(QStringLiteral("kw"));
    engine.setLookAhead(lookAhead);
    bool stop = true;
    QStringList seenAtStop;
    QObject::connect(&engine, &ClassKTR::ListProcess, [&](int, int, int, const QString &, const QString &path, bool &) {
        if (!stop || path.isEmpty())
            return;
        stop = false;
        for (const SkippedEntry &entry : engine.skipped().entries())
            seenAtStop << entry.path.mid(root.size() + 1);
        engine.setCancel(true);
    });
    QCOMPARE(engine.Run(), -1);
    QCOMPARE(seenAtStop, QStringList{QStringLiteral("1-fifo.txt")});
    QCOMPARE(parse(report(engine, root, -1, {})).skips, QStringList{skip(QStringLiteral("1-fifo.txt"), SkipReason::SpecialFile)});
    QCOMPARE(engine.skipped().total(), 1);

    engine.setCancel(false);
    QCOMPARE(engine.Run(), 0);
    QStringList all = {skip(QStringLiteral("1-fifo.txt"), SkipReason::SpecialFile),
                       skip(QStringLiteral("2-stop.txt"), SkipReason::DecodedByFallback),
                       skip(QStringLiteral("3-dangling.txt"), SkipReason::BrokenLink),
                       skip(QStringLiteral("4-legacy.txt"), SkipReason::DecodedByFallback),
                       skip(QStringLiteral("5-fifo.txt"), SkipReason::SpecialFile)};
    for (int i = 0; i < 50; ++i)
        all << skip(QStringLiteral("6-more/%1.txt").arg(i), SkipReason::DecodedByFallback);
    std::sort(all.begin() + 5, all.end()); // the walk's name order
    const Outcome outcome = parse(report(engine, root, 0, {}));
    QCOMPARE(outcome.skips, all);
    QCOMPARE(outcome.counts, countsOf(all));
}

void tst_skipped::nestedRun_data()
{
    stoppedEarly_data();
}

// A search run from inside the first occurrence's event, on another tree: once it is over its
// skips are the ones shown, also after the outer search went on and ended; the outer one's
// later skips do not mix into them.
void tst_skipped::nestedRun()
{
    QFETCH(bool, lookAhead);
    QTemporaryDir outerTree;
    QTemporaryDir innerTree;
    QVERIFY(makeFifo(outerTree.path() + QStringLiteral("/0-fifo.txt")));
    QVERIFY(putFile(outerTree.path() + QStringLiteral("/1-hit.txt"), "kw\n"));
    QVERIFY(makeFifo(outerTree.path() + QStringLiteral("/2-fifo.txt")));
    QVERIFY(makeFifo(innerTree.path() + QStringLiteral("/b-fifo.txt")));
    QVERIFY(putFile(innerTree.path() + QStringLiteral("/b-legacy.txt"), Untellable));

    ClassKTR engine;
    engine.setPath(outerTree.path());
    engine.setWildCard(QStringLiteral("*.txt"));
    engine.setKeyWord(QStringLiteral("kw"));
    engine.setLookAhead(lookAhead);
    bool nested = false;
    int innerResult = -2;
    QStringList innerSkips;
    QObject::connect(&engine, &ClassKTR::ListProcess, [&](int, int, int, const QString &, const QString &path, bool &) {
        if (nested || path.isEmpty())
            return;
        nested = true;
        engine.setPath(innerTree.path());
        innerResult = engine.Run();
        innerSkips = parse(report(engine, innerTree.path(), 0, {})).skips;
        engine.setPath(outerTree.path());
    });
    QCOMPARE(engine.Run(), 0);
    QCOMPARE(innerResult, 0);
    const QStringList inner = {skip(QStringLiteral("b-fifo.txt"), SkipReason::SpecialFile),
                               skip(QStringLiteral("b-legacy.txt"), SkipReason::DecodedByFallback)};
    QCOMPARE(innerSkips, inner);
    QCOMPARE(parse(report(engine, innerTree.path(), 0, {})).skips, inner);
}

void tst_skipped::foldersLeftOut_data()
{
    QTest::addColumn<QString>("wildCard");
    QTest::addColumn<QStringList>("skips");
    QTest::addColumn<QStringList>("hits");
    const QString closed = QStringLiteral("closed");
    const QString deepClosed = QStringLiteral("sub/closed");
    QTest::newRow("at any depth") << QStringLiteral("*.txt \\an */closed/*")
                                  << QStringList{skip(closed, SkipReason::FolderLeftOut),
                                                 skip(deepClosed, SkipReason::FolderLeftOut)}
                                  << QStringList{"a.txt", "closed.txt", "sub/b.txt"};
    QTest::newRow("the top folder only") << QStringLiteral("*.txt \\an /closed/*")
                                         << QStringList{skip(closed, SkipReason::FolderLeftOut),
                                                        skip(deepClosed, SkipReason::FolderNotOpened)}
                                         << QStringList{"a.txt", "closed.txt", "sub/b.txt"};
    QTest::newRow("only the folder's files") << QStringLiteral("*/closed/*")
                                             << QStringList{skip(closed, SkipReason::FolderNotOpened),
                                                            skip(deepClosed, SkipReason::FolderNotOpened)}
                                             << QStringList{};
}

// Folders the wildcard leaves out are told as such and never opened: they cannot be read
// here, so a walk that opened them would tell that instead. A file named like the folder, and
// a folder the path terms cannot rule out, are read as ever.
void tst_skipped::foldersLeftOut()
{
    QFETCH(QString, wildCard);
    QFETCH(QStringList, skips);
    QFETCH(QStringList, hits);
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("root"));
    for (const char *name : {"/a.txt", "/closed/inner.txt", "/closed.txt", "/sub/b.txt", "/sub/closed/deep.txt"})
        QVERIFY(putFile(root + QLatin1String(name), "kw\n"));
    const QStringList locked = {root + QStringLiteral("/closed"), root + QStringLiteral("/sub/closed")};
    QList<Outcome> outcomes;
    QString why;
    const bool ran = searchAsNobody(root, wildCard, [&locked] {
        for (const QString &folder : locked)
            if (::chmod(native(folder).constData(), 0) != 0)
                return false;
        return true;
    }, outcomes, why);
    for (const QString &folder : locked)
        ::chmod(native(folder).constData(), 0755);
    if (!ran)
        QSKIP(qPrintable(QStringLiteral("permission bits cannot be tried: ") + why));
    QCOMPARE(outcomes.size(), 2);
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const char *mode = i == 0 ? "sequential" : "look-ahead";
        QVERIFY2(outcomes[i].skips == skips, qPrintable(QString::fromLatin1(mode) + u'\n' + outcomes[i].skips.join(u'\n')));
        QVERIFY2(outcomes[i].counts == countsOf(skips), mode);
        QVERIFY2(outcomes[i].hits == hits, qPrintable(QString::fromLatin1(mode) + u'\n' + outcomes[i].hits.join(u'\n')));
        QVERIFY2(outcomes[i].result == 0, mode);
    }
    QVERIFY(FaultFiles::removeTree(root));
}

#endif

QTEST_GUILESS_MAIN(tst_skipped)
#include "tst_skipped.moc"
