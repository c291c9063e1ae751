// The search under a hostile file system: files and folders that change while it runs,
// unreadable folders, link loops, FIFOs, sockets and devices, very deep and very wide trees,
// empty and binary files, and names with every odd character. In every case the walk ends,
// exactly once, and every occurrence it reports is really in the file it names.

#include "FaultFiles.h"
#include "FuzzChecks.h"
#include "SearchRecorder.h"
#include "WalkFixtures.h"

#include <FileScanner.h>
#include <NativePath.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include "NobodyRunner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using FaultFiles::putFile;

namespace {

// The paths as the search reports them, with the platform's separators.
QStringList nativePaths(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out << QDir::toNativeSeparators(path);
    return out;
}

#ifdef Q_OS_WIN
QByteArray contentOf(const QString &path)
{
    return FaultFiles::contentOf(path);
}
#else
// A file's bytes by its native name, or "<unreadable>".
QByteArray contentOf(const QByteArray &native)
{
    QByteArray bytes;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return bytes;
}

QByteArray contentOf(const QString &path)
{
    return contentOf(NativePath::toNative(path));
}
#endif

QByteArray linesWithKeyword(int count)
{
    QByteArray bytes;
    for (int k = 0; k < count; ++k)
        bytes += "line " + QByteArray::number(k) + " has kw in it\n";
    return bytes;
}

// Every occurrence names a file that holds the keyword at the position it gives, in the
// file's content now or in one it had before.
bool hitsAreReal(const QList<SearchRecorder::Hit> &hits, const QByteArray &keyword,
                 const QHash<QString, QList<QByteArray>> &versions, QString &why)
{
    for (const SearchRecorder::Hit &hit : hits) {
        const QList<QByteArray> contents = versions.value(hit.path, {contentOf(hit.path)});
        bool found = false;
        for (const QByteArray &content : contents)
            found = found || content.mid(hit.position - 1, keyword.size()) == keyword; // ASCII fixtures
        if (!found) {
            why = QStringLiteral("%1 reported at %2, but the keyword is not there").arg(hit.path).arg(hit.position);
            return false;
        }
    }
    return true;
}

#ifdef Q_OS_UNIX
// Plays the writer of a FIFO when a reader is still blocked on it after 20 s, so that a
// read that waits for a FIFO fails its test instead of hanging it.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QByteArray &fifo)
        : m_thread([this, fifo] {
              std::unique_lock lock(m_mutex);
              if (m_finished.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
                  return;
              // A reader blocked in open() is let go by a writer; with none this fails (ENXIO).
              const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
              if (writer >= 0) {
                  m_unblocked = true;
                  ::close(writer);
              }
          })
    {
    }
    ~FifoWatchdog() { stop(); }

    // Ends the watch; true when a reader had to be let go.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_unblocked;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_unblocked = false;
    std::thread m_thread;
};
#endif

} // namespace

class tst_faults_walk : public QObject
{
    Q_OBJECT

private slots:
    void changedDuringSearch_data();
    void changedDuringSearch();
#ifdef Q_OS_UNIX
    // POSIX only: Windows has no FIFOs, sockets or devices in a folder, and no user nobody.
    void fileSwappedForFifo_data();
    void fileSwappedForFifo();
    void scannerRefusesFifo();
    void unreadableMidWalk_data();
    void unreadableMidWalk();
    void specialFiles();
#endif
    void linkLoops();
    void deepTree();
    void manyFilesInOneFolder();
    void emptyFile();
    void binaryFiles_data();
    void binaryFiles();
    void oddNames();
};

void tst_faults_walk::changedDuringSearch_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::newRow("sequential") << false;
    QTest::newRow("look-ahead") << true;
}

// From the first occurrence's handler, files and folders later in the walk are removed,
// truncated, grown and swapped for a link. Both walks must see exactly the new state, and
// never an occurrence that is not there.
void tst_faults_walk::changedDuringSearch()
{
    QFETCH(bool, lookAhead);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.filePath(QStringLiteral("root"));
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/p")) && QDir().mkpath(root + QStringLiteral("/q")));
    QVERIFY(QDir().mkpath(outside));
    const WalkFixtures::RemovedAtEnd removedAtEnd(root); // q becomes a link
    const auto in = [&](const char *name) { return root + u'/' + QString::fromLatin1(name); };

    const QByteArray hundred = linesWithKeyword(100);
    const QByteArray fifty = linesWithKeyword(50);
    QVERIFY(putFile(in("a.txt"), "kw\n"));
    QVERIFY(putFile(in("m.txt"), "kw kw\n"));          // removed
    QVERIFY(putFile(in("n.txt"), hundred));            // truncated to its first 50 lines
    QVERIFY(putFile(in("o.txt"), linesWithKeyword(1))); // grown by 3 lines
    QVERIFY(putFile(in("p/f.txt"), "kw\n"));           // its folder removed
    QVERIFY(putFile(in("q/f.txt"), "kw\n"));           // its folder swapped for a link
    QVERIFY(putFile(outside + QStringLiteral("/f.txt"), "kw kw kw\n"));
    QVERIFY(putFile(in("z.txt"), "kw\n"));
    QTest::qWait(50); // older than a tick of the file times' clock, so that changes show

    SearchRecorder recorder;
    recorder.setLookAhead(lookAhead);
    bool changed = false;
    recorder.onHit = [&](const SearchRecorder::Hit &) {
        if (changed)
            return;
        changed = true;
        QTest::qWait(50); // the look-ahead reads ahead meanwhile
        QFile::remove(in("m.txt"));
        QFile::resize(in("n.txt"), fifty.size());
        QFile o(in("o.txt"));
        if (o.open(QIODevice::Append))
            o.write(linesWithKeyword(3));
        QDir(in("p")).removeRecursively();
        QDir(in("q")).removeRecursively();
        WalkFixtures::makeLink(in("q"), outside, true);
    };
    QCOMPARE(recorder.run(root, QStringLiteral("*.txt"), QStringLiteral("kw")), 0);
    QVERIFY(changed);
    QCOMPARE(recorder.ends, 1);
    QVERIFY(!recorder.eventAfterEnd);

    const auto count = [&](const char *name) { return recorder.hitsIn(in(name)).size(); };
    QCOMPARE(count("a.txt"), 1);
    QCOMPARE(count("z.txt"), 1);
    QVERIFY(recorder.hitsIn(outside + QStringLiteral("/f.txt")).isEmpty());
    // The look-ahead may have read them all before the change: it reads them again at their
    // turn, so both walks see the new state.
    QCOMPARE(count("q/f.txt"), 0);
    QCOMPARE(count("m.txt"), 0);
    QCOMPARE(count("n.txt"), 50);
    QCOMPARE(count("o.txt"), 4);
    QCOMPARE(count("p/f.txt"), 0);
    QString why;
    QVERIFY2(hitsAreReal(recorder.hits, "kw", {}, why), qPrintable(why)); // in the files as they are now
}

#ifdef Q_OS_UNIX
void tst_faults_walk::fileSwappedForFifo_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::newRow("sequential") << false;
    QTest::newRow("look-ahead") << true;
}

// A file listed as a regular file is replaced by a FIFO before it is read. Opening a FIFO
// for reading blocks until a writer comes, so the read must not wait for one. A watchdog
// plays the writer after 20 s, so that the fault fails the test instead of hanging it.
void tst_faults_walk::fileSwappedForFifo()
{
    QFETCH(bool, lookAhead);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QVERIFY(putFile(root + QStringLiteral("/a.txt"), "kw\n"));
    QVERIFY(putFile(root + QStringLiteral("/b.txt"), "kw\n"));
    QVERIFY(putFile(root + QStringLiteral("/c.txt"), "kw\n"));
    const QByteArray fifo = QFile::encodeName(root + QStringLiteral("/b.txt"));

    FifoWatchdog watchdog(fifo);
    SearchRecorder recorder;
    recorder.setLookAhead(lookAhead);
    bool swapped = false;
    recorder.onHit = [&](const SearchRecorder::Hit &) {
        if (!swapped) {
            swapped = true;
            ::unlink(fifo.constData());
            ::mkfifo(fifo.constData(), 0644);
        }
    };
    const int result = recorder.run(root, QStringLiteral("*.txt"), QStringLiteral("kw"));
    QVERIFY2(!watchdog.stop(), "the search blocked opening a FIFO that replaced a listed file");
    QCOMPARE(result, 0);
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.hitsIn(root + QStringLiteral("/c.txt")).size(), 1);
    QVERIFY(recorder.hitsIn(root + QStringLiteral("/b.txt")).size() <= 1);
}

// The same at the engine's file reader, which the look-ahead walk runs ahead of the events,
// so the swap cannot be timed from a handler there: given a FIFO in place of a file, it
// refuses it at once.
void tst_faults_walk::scannerRefusesFifo()
{
    QTemporaryDir tmp;
    const QByteArray fifo = QFile::encodeName(tmp.filePath(QStringLiteral("swapped.txt")));
    QVERIFY(::mkfifo(fifo.constData(), 0644) == 0);
    FifoWatchdog watchdog(fifo);
    FileScanner scanner(QFile::decodeName(fifo), SearchKey(QStringLiteral("kw"), 0));
    HitBatch hits;
    while (scanner.step(hits)) {
    }
    QVERIFY2(!watchdog.stop(), "the file reader blocked opening a FIFO");
    QVERIFY(!scanner.readOk());
    QVERIFY(hits.empty());
}

void tst_faults_walk::unreadableMidWalk_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::newRow("sequential") << false;
    QTest::newRow("look-ahead") << true;
}

// Root reads every folder whatever its mode, so the search runs in a child process as the
// user nobody, who owns the fixture. The first occurrence's handler takes away every
// permission of folder b, which the walk has not entered yet; d.txt is unreadable from the
// start. The walk skips what it cannot read, goes on, and ends normally.
void tst_faults_walk::unreadableMidWalk()
{
    QFETCH(bool, lookAhead);
    QString why;
    if (!NobodyRunner::available(why))
        QSKIP(qPrintable(why));
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("root"));
    for (const char *folder : {"a", "b/sub", "c"})
        QVERIFY(QDir().mkpath(root + u'/' + QString::fromLatin1(folder)));
    for (const char *file : {"a/f.txt", "b/f.txt", "b/sub/f.txt", "c/f.txt", "d.txt", "e.txt"})
        QVERIFY(putFile(root + u'/' + QString::fromLatin1(file), "kw\n"));
    QVERIFY(NobodyRunner::handOver(root));
    QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/d.txt")).constData(), 0) == 0);

    QByteArray out;
    const int code = NobodyRunner::run(QStringLiteral(KTR_FAULT_PROBE),
                                       {QStringLiteral("walk"), root, QStringLiteral("*.txt"), QStringLiteral("kw"),
                                        lookAhead ? QStringLiteral("1") : QStringLiteral("0"),
                                        root + QStringLiteral("/b")},
                                       out);
    ::chmod(QFile::encodeName(root + QStringLiteral("/b")).constData(), 0755); // so it can be removed
    QCOMPARE(code, 0);
    QStringList hitPaths;
    QString end;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.value(0) == "HIT")
            hitPaths << QString::fromUtf8(fields.value(1)).mid(root.size() + 1);
        else if (fields.value(0) == "END")
            end = QString::fromUtf8(fields.value(1) + ' ' + fields.value(2));
    }
    QCOMPARE(end, QStringLiteral("0 1")); // ran to its end, one end event
    QVERIFY(hitPaths.contains(QStringLiteral("a/f.txt")));
    QVERIFY(hitPaths.contains(QStringLiteral("c/f.txt")));
    QVERIFY(hitPaths.contains(QStringLiteral("e.txt")));
    QVERIFY(!hitPaths.contains(QStringLiteral("d.txt")));
    // The look-ahead may have listed b before: it lists it again at its turn, as the walk does.
    QVERIFY2(!hitPaths.contains(QStringLiteral("b/f.txt")), qPrintable(hitPaths.join(u' ')));
    QVERIFY(!hitPaths.contains(QStringLiteral("b/sub/f.txt")));
    QCOMPARE(QSet<QString>(hitPaths.begin(), hitPaths.end()).size(), hitPaths.size()); // each at most once
}
#endif

// Links to folders are not followed, so no loop runs: a link to an ancestor, a link to
// itself, two links to each other, a dangling link. A link to a file is searched as a file.
void tst_faults_walk::linkLoops()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
    QVERIFY(putFile(root + QStringLiteral("/sub/deeper/file.txt"), "kw\n"));
    const WalkFixtures::RemovedAtEnd removedAtEnd(root);
    if (!WalkFixtures::makeLink(root + QStringLiteral("/sub/deeper/up"), QStringLiteral("../.."), true))
        QSKIP("the system makes no symbolic links here (Windows: developer mode or the privilege)");
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("/sub/root"), root, true));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("/self"), QStringLiteral("self"), true));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("/a"), QStringLiteral("b"), true));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("/b"), QStringLiteral("a"), true));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("/dangling.txt"), QStringLiteral("missing"), false));
    QVERIFY(WalkFixtures::makeLink(root + QStringLiteral("/filelink.txt"), QStringLiteral("sub/deeper/file.txt"), false));
#ifdef Q_OS_WIN
    // A junction as well, where the system makes one (Wine does not).
    WalkFixtures::makeJunction(root + QStringLiteral("/sub/junction"), root);
#endif

    SearchRecorder recorder;
    QCOMPARE(recorder.run(root, QStringLiteral("*"), QStringLiteral("kw")), 0);
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.paths(), nativePaths({root + QStringLiteral("/filelink.txt"),
                                            root + QStringLiteral("/sub/deeper/file.txt")}));
    QCOMPARE(recorder.hits.size(), 2);
}

#ifdef Q_OS_UNIX
// A FIFO without a writer blocks whoever opens it for reading, a device can be endless
// (/dev/zero) or have effects: none of them is opened. A socket cannot be read at all.
void tst_faults_walk::specialFiles()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const auto native = [&](const char *name) { return QFile::encodeName(root + u'/' + QString::fromLatin1(name)); };
    QVERIFY(::mkfifo(native("fifo.txt").constData(), 0644) == 0);
    QVERIFY(QFile::link(QStringLiteral("fifo.txt"), root + QStringLiteral("/fifolink.txt")));

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = native("socket.txt");
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QVERIFY(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(sock, 1) == 0);

    // An endless device, made where root may make one (not inside every container).
    const bool devices = ::mknod(native("zero.txt").constData(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    QVERIFY(putFile(root + QStringLiteral("/plain.txt"), "kw\n"));

    SearchRecorder recorder;
    QCOMPARE(recorder.run(root, QStringLiteral("*"), QStringLiteral("kw")), 0);
    ::close(sock);
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.paths(), QStringList{root + QStringLiteral("/plain.txt")});
    if (!devices)
        qInfo("no character device made (%s): FIFO and socket only", std::strerror(errno));
}
#endif

// Thousands of nested folders. The walk holds no recursion, so the depth costs no stack; a
// leaf is made in every folder a path can name (below PATH_MAX on POSIX, below the 32767
// units of an extended-length path on Windows), and each is found once.
void tst_faults_walk::deepTree()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("deep"));
    QVERIFY(QDir().mkpath(root));
#ifdef Q_OS_WIN
    // Every level costs a lookup of its whole path (under Wine, one per name on it): fewer
    // levels, still far past MAX_PATH, and every one of them named by a long path.
    const int depth = WalkFixtures::deepLevels();
    const int mostUnreachable = 0;
    const qsizetype pathLimit = 32767;
#else
    const int depth = 10000;
    const int mostUnreachable = depth - 1001;
    const qsizetype pathLimit = PATH_MAX;
#endif
    const int reachable = FaultFiles::makeDeepTree(root, depth, "d", "kw\n");
    QVERIFY(reachable >= depth - mostUnreachable);

    SearchRecorder recorder;
    QCOMPARE(recorder.run(root, QStringLiteral("leaf"), QStringLiteral("kw")), 0);
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.hits.size(), reachable); // every leaf that has a path, once
    qsizetype longest = 0;
    for (const SearchRecorder::Hit &hit : recorder.hits)
        longest = std::max(longest, hit.path.size());
    QVERIFY(longest < pathLimit);
    qInfo("depth %d: %d levels reachable by path, deepest hit path %lld characters", depth, reachable,
          qlonglong(longest));
    QVERIFY(FaultFiles::removeTree(root));
}

// A hundred thousand files in one folder (Windows: ten thousand, as Wine looks every new name
// up in the whole folder): every one is an entry, in name order, none lost.
void tst_faults_walk::manyFilesInOneFolder()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QStringList withHits;
#ifdef Q_OS_WIN
    const int files = 10000;
    const int hitEvery = 1009;
    for (int k = 0; k < files; ++k) {
        const QString name = QStringLiteral("f%1.txt").arg(k, 6, 10, QLatin1Char('0'));
        const QString path = QDir::toNativeSeparators(root + u'/' + name);
        const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(file != INVALID_HANDLE_VALUE);
        if (k % hitEvery == 0) {
            DWORD written = 0;
            QVERIFY(::WriteFile(file, "kw", 2, &written, nullptr) && written == 2);
            withHits << path;
        }
        ::CloseHandle(file);
    }
#else
    const QByteArray folder = QFile::encodeName(root);
    const int files = 100000;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    for (int k = 0; k < files; ++k) {
        const QByteArray name = "f" + QByteArray::number(k).rightJustified(6, '0') + ".txt";
        const int file = ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(file >= 0);
        if (k % 10007 == 0) {
            QVERIFY(::write(file, "kw", 2) == 2);
            withHits << root + u'/' + QString::fromLatin1(name);
        }
        ::close(file);
    }
    ::close(fd);
#endif

    SearchRecorder recorder;
    QCOMPARE(recorder.run(root, QStringLiteral("*.txt"), QStringLiteral("kw")), 0);
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.paths(), withHits);
    // A tick per entry, one per occurrence, one for the end of the walk.
    QCOMPARE(recorder.processing, files + int(withHits.size()) + 1);
}

void tst_faults_walk::emptyFile()
{
    QTemporaryDir tmp;
    QVERIFY(putFile(tmp.filePath(QStringLiteral("empty.txt")), QByteArray()));
    SearchRecorder recorder;
    QCOMPARE(recorder.run(tmp.path(), QStringLiteral("*.*"), QStringLiteral("kw")), 0);
    QCOMPARE(recorder.hits.size(), 0);
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.processing, 2);
}

void tst_faults_walk::binaryFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("ignoreCase");

    QByteArray random(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(20240601);
    for (char &c : random)
        c = char(generator.bounded(256));
    for (int at = 1000; at < random.size() - 10; at += 77777)
        random.replace(at, 2, "kw");
    QByteArray all;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
    QByteArray elf("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    elf += QByteArray(4000, '\0') + "kw symbol\0kw\0" + QByteArray(100, '\xff');
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16);
    png += QByteArray(2000, '\x80') + "\rkw\r\n\nKW";
    const QByteArray utf16NoBom = QByteArray("k\0w\0 \0k\0w\0\r\0\n\0", 14);
    QByteArray brokenUtf8 = "kw \xc3\x28 kw \xe2\x82 kw \xf0\x9f\x98 kw \xed\xa0\x80 kw \xc0\xaf kw";

    QTest::newRow("1 MiB random bytes") << random << QStringLiteral("kw") << false;
    QTest::newRow("1 MiB random bytes, case ignored") << random << QStringLiteral("KW") << true;
    QTest::newRow("every byte value") << all << QStringLiteral("\x7f") << false;
    QTest::newRow("ELF with NUL bytes") << elf << QStringLiteral("kw") << false;
    QTest::newRow("PNG header, lone CRs") << png << QStringLiteral("kw") << true;
    QTest::newRow("UTF-16 without BOM") << utf16NoBom << QStringLiteral("kw") << false;
    QTest::newRow("broken UTF-8") << brokenUtf8 << QStringLiteral("kw") << false;
}

// A binary file is searched as the text it decodes to (losslessly, one byte a character
// when nothing else fits): every occurrence found, each with a consistent line and column.
void tst_faults_walk::binaryFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, keyword);
    QFETCH(bool, ignoreCase);
    // The scan property of the fuzz target, on these inputs: flags, keyword, NUL, bytes.
    QByteArray input(1, ignoreCase ? '\x01' : '\x00');
    input += keyword.toUtf8() + '\0' + content;
    QString why;
    QVERIFY2(FuzzChecks::scan(reinterpret_cast<const std::uint8_t *>(input.constData()), size_t(input.size()), why),
             qPrintable(why));
}

#ifdef Q_OS_WIN
namespace {

const wchar_t *longForm(const QString &path, QString &holder)
{
    holder = NativePath::toWin32Long(path);
    return reinterpret_cast<const wchar_t *>(holder.utf16());
}

bool putLong(const QString &path, const QByteArray &bytes)
{
    QString holder;
    const HANDLE file = ::CreateFileW(longForm(path, holder), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && written == DWORD(bytes.size());
    return ::CloseHandle(file) && ok;
}

QByteArray readLong(const QString &path)
{
    QString holder;
    const HANDLE file = ::CreateFileW(longForm(path, holder), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    char buffer[256];
    DWORD n = 0;
    const bool ok = ::ReadFile(file, buffer, sizeof buffer, &n, nullptr);
    ::CloseHandle(file);
    return ok ? QByteArray(buffer, int(n)) : QByteArray("<unreadable>");
}

} // namespace

// Every name Windows can hold, those too that plain Win32 paths would change or refuse (a
// trailing space or dot, a device name): each file and folder is found once and read under
// the path reported, which the walk keeps exactly as the system listed it.
void tst_faults_walk::oddNames()
{
    QTemporaryDir tmp;
    const QString root = QDir::toNativeSeparators(tmp.path());
    const QStringList names = {
        u"with space"_qs, u" leading space"_qs, u"trailing space "_qs, u"trailing dot."_qs, u"single'quote"_qs,
        u"[set]"_qs, u"{brace}"_qs, u"-dash"_qs, u"--"_qs, u"..dots"_qs, u".hidden"_qs, u"semi;colon"_qs,
        u"amp&"_qs, u"$HOME"_qs, u"%s%n"_qs, u"back`tick"_qs, u"del\x7f"_qs, u"CON"_qs, u"nul.txt"_qs,
        u"\u65e5\u672c\u8a9e.txt"_qs,   // Japanese
        u"emoji\U0001F600"_qs,            // outside the BMP
        u"e\u0301 combining"_qs,          // e + COMBINING ACUTE
        u"rtl\u202e" "evil"_qs,             // RIGHT-TO-LEFT OVERRIDE
        u"nbsp\u00a0zwsp\u200b"_qs,
        QString(255, u'n'),               // the longest name NTFS allows
    };
    QString holder;
    QVERIFY(::CreateDirectoryW(longForm(root + u"\\sub"_qs, holder), nullptr));
    for (const QString &name : names) {
        QVERIFY2(putLong(root + u'\\' + name, "kw\n"), qPrintable(name));
        QVERIFY2(::CreateDirectoryW(longForm(root + u"\\sub\\"_qs + name, holder), nullptr), qPrintable(name));
        QVERIFY2(putLong(root + u"\\sub\\"_qs + name + u"\\inner"_qs, "kw\n"), qPrintable(name));
    }

    SearchRecorder recorder;
    QCOMPARE(recorder.run(root, QStringLiteral("*"), QStringLiteral("kw")), 0);
    QCOMPARE(recorder.ends, 1);
    const QStringList found = recorder.paths();
    for (const QString &name : names) {
        const QString file = root + u'\\' + name;
        const QString inner = root + u"\\sub\\"_qs + name + u"\\inner"_qs;
        QVERIFY2(found.count(file) == 1, qPrintable(QStringLiteral("not found once: %1").arg(file)));
        QVERIFY2(found.count(inner) == 1, qPrintable(QStringLiteral("not found once: %1").arg(inner)));
    }
    QCOMPARE(found.size(), 2 * names.size());
    for (const SearchRecorder::Hit &hit : recorder.hits)
        QVERIFY2(readLong(hit.path) == "kw\n", qPrintable(hit.path));
    QVERIFY(WalkFixtures::removeTree(root)); // Qt cannot name what ends in a space or a dot
}
#else
// Every byte but NUL and '/' may stand in a name. Names that are valid UTF-8 are found
// and read under the path reported; names that are not (QString cannot hold them) must
// not crash the walk, and no occurrence is reported under a path that does not open.
void tst_faults_walk::oddNames()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QList<QByteArray> names = {
        "with space", " leading space", "trailing space ", "tab\there", "new\nline", "cr\rname",
        "back\\slash", "double\"quote", "single'quote", "star*", "question?", "[set]", "{brace}",
        "-dash", "--", "..dots", ".hidden", "semi;colon", "pipe|amp&", "$HOME", "%s%n", "a:b",
        "\\\\server\\share", "del\x7f", "ctl\x01\x02\x1b\x1f",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",         // Japanese
        "emoji\xf0\x9f\x98\x80",                            // outside the BMP
        "e\xcc\x81 combining",                              // e + COMBINING ACUTE
        "rtl\xe2\x80\xae" "evil",                              // RIGHT-TO-LEFT OVERRIDE
        "nbsp\xc2\xa0zwsp\xe2\x80\x8b",
        QByteArray(255, 'n'),                               // the longest name ext4 allows
    };
    const QList<QByteArray> invalidUtf8 = {"latin1 caf\xe9", "\xff\xfe", "lone \xc3", "surrogate \xed\xa0\x80"};
    QByteArray folder = QFile::encodeName(root);
    for (const QByteArray &name : names + invalidUtf8) {
        const QByteArray path = folder + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY2(fd >= 0, name.constData());
        QVERIFY(::write(fd, "kw\n", 3) == 3);
        ::close(fd);
    }
    // The same names as folders, each with a file inside.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    for (const QByteArray &name : names) {
        const QByteArray path = folder + "/sub/" + name;
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
        QVERIFY(putFile(QFile::decodeName(path + "/inner"), "kw\n"));
    }

    SearchRecorder recorder;
    QCOMPARE(recorder.run(root, QStringLiteral("*"), QStringLiteral("kw")), 0);
    QCOMPARE(recorder.ends, 1);
    const QStringList found = recorder.paths();
    for (const QByteArray &name : names) {
        const QString file = QFile::decodeName(folder + '/' + name);
        const QString inner = QFile::decodeName(folder + "/sub/" + name + "/inner");
        QVERIFY2(found.count(file) == 1, qPrintable(QStringLiteral("not found once: %1").arg(file)));
        QVERIFY2(found.count(inner) == 1, qPrintable(QStringLiteral("not found once: %1").arg(inner)));
    }
    // A name that is not UTF-8 is reported with its bytes kept (NativePath), so it opens.
    for (const QByteArray &name : invalidUtf8) {
        const QString file = NativePath::fromNative(folder + '/' + name);
        QVERIFY2(found.count(file) == 1, qPrintable(QStringLiteral("not found once: %1").arg(NativePath::display(file))));
    }
    for (const SearchRecorder::Hit &hit : recorder.hits)
        QVERIFY2(contentOf(NativePath::toNative(hit.path)) == "kw\n", qPrintable(NativePath::display(hit.path)));
    FaultFiles::removeTree(root); // Qt cannot name what is not UTF-8 to remove it
}
#endif

QTEST_GUILESS_MAIN(tst_faults_walk)
#include "tst_faults_walk.moc"
