#include "CPathSplit.h"
#include "CStrCut.h"
#include "NativePath.h"
#include "WalkFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The first bytes of the file at path, opened through its long form.
QByteArray readAllAt(const QString &path)
{
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(NativePath::toWin32Long(path).utf16()),
                                      GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArray("<open failed: ") + QByteArray::number(quint32(::GetLastError())) + '>';
    char buffer[256];
    DWORD n = 0;
    const bool ok = ::ReadFile(file, buffer, sizeof buffer, &n, nullptr);
    ::CloseHandle(file);
    return QByteArray(buffer, ok ? int(n) : 0);
}
#else
QString withEscapes(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

QByteArray readAllAt(const QByteArray &native)
{
    const int fd = NativePath::open(native, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<open failed: ") + QByteArray::number(errno) + '>';
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return QByteArray(buffer, n < 0 ? 0 : int(n));
}
#endif

// readAllAt on a thread of its own, which has no folders of earlier reads at hand.
template <typename Path>
QByteArray readOnAnotherThread(const Path &path)
{
    QByteArray seen;
    QScopedPointer<QThread> thread(QThread::create([&] { seen = readAllAt(path); }));
    thread->start();
    return thread->wait(10000) ? seen : QByteArray("<the thread did not end>");
}

} // namespace

// The path splitter, the string cutter and the native path conversions.
class TestPathTools : public QObject
{
    Q_OBJECT

private slots:
    void afterLast_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file name") << "/a/b/c.txt" << "/" << "c.txt";
        QTest::newRow("backslash path") << "C:\\x\\y.h" << "\\" << "y.h";
        QTest::newRow("no separator: whole text") << "name.txt" << "/" << "name.txt";
        QTest::newRow("ends in separator") << "/a/b/" << "/" << "";
        QTest::newRow("longer separator") << "a::b::c" << "::" << "c";
        QTest::newRow("empty separator") << "abc" << "" << "abc";
        QTest::newRow("non-ASCII") << u"/д/日本.txt"_qs << "/" << u"日本.txt"_qs;
    }
    void afterLast()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        QCOMPARE(CPathSplit().AfterLast(text, separator), expected);
    }

    void cutHead_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("rest");
        QTest::newRow("one") << "abc" << 1 << "a" << "bc";
        QTest::newRow("all") << "abc" << 3 << "abc" << "";
        QTest::newRow("past the end is clamped") << "abc" << 7 << "abc" << "";
        QTest::newRow("zero") << "abc" << 0 << "" << "abc";
        QTest::newRow("negative is clamped") << "abc" << -2 << "" << "abc";
    }
    void cutHead()
    {
        QFETCH(QString, source);
        QFETCH(int, count);
        QString target = QStringLiteral("old");
        CStrCut().CutHead(source, target, count);
        QTEST(target, "head");
        QTEST(source, "rest");
    }

#ifdef Q_OS_UNIX
    // POSIX only, as the escapes are: Windows names are UTF-16 and pass through unchanged.
    // Every byte string becomes a text that gives exactly its bytes back: valid UTF-8 as its
    // characters, each byte of an invalid sequence as its own escape, and no more than that.
    void nativeRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("abc.txt") << "abc.txt";
        QTest::newRow("UTF-8") << QByteArray("\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80") << u"é日😀"_qs;
        QTest::newRow("stray 0xFF") << QByteArray("a\xff.txt") << withEscapes({'a', 0xDCFF, '.', 't', 'x', 't'});
        QTest::newRow("stray 0xFE") << QByteArray("a\xfe.txt") << withEscapes({'a', 0xDCFE, '.', 't', 'x', 't'});
        QTest::newRow("Latin-1 name") << QByteArray("caf\xe9") << withEscapes({'c', 'a', 'f', 0xDCE9});
        QTest::newRow("lone continuation") << QByteArray("\x80x") << withEscapes({0xDC80, 'x'});
        QTest::newRow("cut sequence, next byte kept") << QByteArray("\xe3\x81" "A") << withEscapes({0xDCE3, 0xDC81, 'A'});
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << withEscapes({0xDCC0, 0xDCAF});
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << withEscapes({0xDCED, 0xDCA0, 0xDC80});
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << withEscapes({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        QTest::newRow("valid after invalid") << QByteArray("\xff\xc3\xa9") << withEscapes({0xDCFF, 0xE9});
        // Their second units lie in the escape range, but as halves of a pair they are none.
        QTest::newRow("pairs ending in U+DCxx") << QByteArray("\xf0\x9f\x92\xa9\xf0\x90\x80\x80") << u"\U0001F4A9\U00010000"_qs;
        QTest::newRow("cut at the end") << QByteArray("x\xf0\x9f\x98") << withEscapes({'x', 0xDCF0, 0xDC9F, 0xDC98});
    }
    void nativeRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(NativePath::fromNative(bytes), text);
        QCOMPARE(NativePath::toNative(text), bytes);
        QCOMPARE(NativePath::isUtf8(text), QByteArrayView(bytes).isValidUtf8());
    }

    void display_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "/home/me/a.txt" << "/home/me/a.txt";
        QTest::newRow("non-ASCII") << u"/д/日本.txt"_qs << u"/д/日本.txt"_qs;
        QTest::newRow("pair ending in U+DCxx") << u"/\U0001F4A9.txt"_qs << u"/\U0001F4A9.txt"_qs;
        QTest::newRow("escaped byte") << NativePath::fromNative("/tmp/a\xff.txt") << "/tmp/a\\xFF.txt";
        QTest::newRow("two escaped bytes") << NativePath::fromNative("/\xe3\x81") << "/\\xE3\\x81";
        // Doubled, so that a name holding the text \xFF is not shown as the byte.
        QTest::newRow("backslash") << "/tmp/a\\xFF" << "/tmp/a\\\\xFF";
        QTest::newRow("controls") << "/a\nb\tc\x7f" << "/a\\x0Ab\\x09c\\x7F";
    }
    void display()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(NativePath::display(path), shown);
    }

    // Paths longer than PATH_MAX open and stat, on any thread, and a tree removed and made
    // again is read as it is now.
    void longPaths()
    {
        QTemporaryDir dir;
        const QByteArray bottom = NativePath::toNative(WalkFixtures::makeChain(dir.path(), 1500, "level", "f.txt", "first"));
        QVERIFY(bottom.size() > 2 * PATH_MAX);
        const QByteArray file = bottom + "/f.txt";
        QCOMPARE(readAllAt(file), QByteArray("first"));
        struct stat st;
        QCOMPARE(NativePath::stat(file, st), 0);
        QCOMPARE(qint64(st.st_size), 5);
        QCOMPARE(NativePath::stat(bottom + "/missing", st), -1);
        QCOMPARE(errno, ENOENT);
        const int folder = NativePath::open(bottom, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        ::close(folder);

        QCOMPARE(readOnAnotherThread(file), QByteArray("first"));

        QVERIFY(WalkFixtures::removeTree(dir.path() + "/level"));
        QCOMPARE(readAllAt(file), QByteArray("<open failed: ") + QByteArray::number(ENOENT) + '>');
        QCOMPARE(NativePath::toNative(WalkFixtures::makeChain(dir.path(), 1500, "level", "f.txt", "second")), bottom);
        QCOMPARE(readAllAt(file), QByteArray("second"));
        QVERIFY(WalkFixtures::removeTree(dir.path() + "/level"));
    }
#else
    // The long form reaches paths past MAX_PATH: an absolute path with '\\', "." and ".."
    // resolved, repeated separators merged, the names themselves (a trailing dot or space too)
    // kept exactly; the root of a drive keeps its separator, and ".." stops at a share.
    void win32Long_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("drive path") << R"(C:\data\a.txt)" << R"(\\?\C:\data\a.txt)";
        QTest::newRow("forward slashes") << "C:/data/sub/" << R"(\\?\C:\data\sub)";
        QTest::newRow("drive root") << R"(C:\)" << R"(\\?\C:\)";
        QTest::newRow("dots") << R"(C:\a\.\b\..\c)" << R"(\\?\C:\a\c)";
        QTest::newRow("above the root") << R"(C:\a\..\..\b)" << R"(\\?\C:\b)";
        QTest::newRow("repeated separators") << R"(C:\\a\\\b)" << R"(\\?\C:\a\b)";
        QTest::newRow("names kept") << R"(C:\a.\b \c..)" << R"(\\?\C:\a.\b \c..)";
        QTest::newRow("share") << R"(\\server\share\x\y.txt)" << R"(\\?\UNC\server\share\x\y.txt)";
        QTest::newRow("share root") << R"(\\server\share)" << R"(\\?\UNC\server\share)";
        QTest::newRow("above a share") << R"(\\server\share\..\x)" << R"(\\?\UNC\server\share\x)";
        QTest::newRow("already long") << R"(\\?\C:\a\..\b.)" << R"(\\?\C:\a\..\b.)";
        QTest::newRow("device") << R"(\\.\pipe\x)" << R"(\\.\pipe\x)";
    }
    void win32Long()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(NativePath::toWin32Long(path), expected);
    }

    // A relative path is taken from the working folder.
    void win32LongRelative()
    {
        QCOMPARE(NativePath::toWin32Long(QStringLiteral("sub\\f.txt")),
                 NativePath::toWin32Long(QDir::currentPath() + QStringLiteral("/sub/f.txt")));
    }

    // A file far past MAX_PATH is read through its long form, on any thread, and a tree
    // removed and made again is read as it is now.
    void longPaths()
    {
        QTemporaryDir dir;
        const QString bottom = WalkFixtures::makeChain(dir.path(), 150, "level", "f.txt", "first");
        QVERIFY(bottom.size() > 3 * MAX_PATH);
        const QString file = bottom + QStringLiteral("\\f.txt");
        QCOMPARE(readAllAt(file), QByteArray("first"));
        QCOMPARE(readOnAnotherThread(file), QByteArray("first"));
        QVERIFY(WalkFixtures::removeTree(dir.path() + "/level"));
        QVERIFY(readAllAt(file).startsWith("<open failed"));
        QCOMPARE(WalkFixtures::makeChain(dir.path(), 150, "level", "f.txt", "second"), bottom);
        QCOMPARE(readAllAt(file), QByteArray("second"));
        QVERIFY(WalkFixtures::removeTree(dir.path() + "/level"));
    }
#endif
};

QTEST_GUILESS_MAIN(TestPathTools)
#include "tst_pathtools.moc"
