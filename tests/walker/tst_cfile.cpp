#include "CFile.h"
#include "NativePath.h"
#include "WalkFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include "FolderListing.h"

#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include "FolderChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct Entry
{
    QString path; // relative to the root; empty for the end
    int kind;
    bool operator==(const Entry &o) const { return path == o.path && kind == o.kind; }
};

char *toString(const Entry &e)
{
    return qstrdup(QStringLiteral("(%1, %2)").arg(e.path).arg(e.kind).toUtf8().constData());
}

using Entries = QList<Entry>;

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The root of a walk over dir, in the platform's form.
QString rootOf(const QTemporaryDir &dir, const QString &below = QString())
{
    return WalkFixtures::native(below.isEmpty() ? dir.path() : dir.path() + '/' + below);
}

// Collects the events of walks, relative to root, with '/' between the names (on Windows the
// walk puts '\', which no name holds). A handler may act on an entry.
class Recorder : public QObject
{
public:
    Recorder(CFile &walker, const QString &root)
        : m_root(root.endsWith('/') || root.endsWith('\\') ? root : root + '/')
    {
        connect(&walker, &CFile::ListProcess, this, [this](const QString &path, int kind, bool &) {
            QString relative = path.mid(m_root.size());
#ifdef Q_OS_WIN
            relative.replace('\\', '/');
#endif
            entries.append({kind == CFile::End ? path : relative, kind});
            // A copy: a nested walk in the handler appends, which may move the list's elements.
            const Entry entry = entries.last();
            if (onEntry)
                onEntry(entry);
        });
    }
    Entries entries;
    std::function<void(const Entry &)> onEntry;

private:
    QString m_root;
};

// A capital name sorts before every small one. On POSIX it differs from b.txt only in case;
// on Windows two such names are one file.
#ifdef Q_OS_WIN
const QString capitalName = QStringLiteral("C.txt");
#else
const QString capitalName = QStringLiteral("B.txt");
#endif

// root/ with files, folders, links, a FIFO (POSIX) and names whose order matters. false when
// the system makes no symbolic links.
bool makeTree(const QString &root)
{
    writeFile(root + "/b.txt");
    writeFile(root + '/' + capitalName);
    writeFile(root + "/a/z.txt");
    QDir().mkpath(root + "/a/empty");
    writeFile(root + u"/\u00e9.txt"_qs);
    writeFile(root + "/c d.txt");
#ifdef Q_OS_UNIX
    if (::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0644) != 0)
        qFatal("no FIFO made");
#endif
    return WalkFixtures::makeLink(root + "/link-file", root + "/b.txt", false)
        && WalkFixtures::makeLink(root + "/link-folder", root + "/a", true)
        && WalkFixtures::makeLink(root + "/link-dangling", root + "/missing", false);
}

// Makes the tree in dir, removed again before dir (RemovedAtEnd); skips without links.
#define MAKE_TREE(dir)                                                                               \
    WalkFixtures::RemovedAtEnd removedAtEnd(dir.path());                                             \
    if (!makeTree(dir.path()))                                                                       \
        QSKIP("the system makes no symbolic links here (Windows: developer mode or the privilege)"); \
    else                                                                                             \
        (void)0

// The walk of makeTree's tree.
Entries treeWalk()
{
    Entries entries = {
        {capitalName, CFile::File},
        {"a", CFile::Folder},
        {"a/empty", CFile::Folder},
        {"a/z.txt", CFile::File},
        {"b.txt", CFile::File},
        {"c d.txt", CFile::File},
        {"fifo", CFile::Other},
        {"link-dangling", CFile::Other},
        {"link-file", CFile::File},
        {"link-folder", CFile::Other},
        {u"\u00e9.txt"_qs, CFile::File},
        {"", CFile::End},
    };
#ifdef Q_OS_WIN
    entries.removeAt(6); // Windows has no FIFOs
    if (WalkFixtures::underWine())
        entries.removeAt(6); // Wine lists no dangling link at all
#endif
    return entries;
}

// The descriptors a walk holds at most: those of the deepest levels FolderChain keeps open;
// on Windows each folder's listing is closed before the walk goes on.
#ifdef Q_OS_UNIX
constexpr int mostHeldByWalk = int(FolderChain::MaxOpen);
#else
constexpr int mostHeldByWalk = 0;
#endif
// Deeper than FolderChain keeps open, and on Windows (two characters a level) past MAX_PATH.
constexpr int deepBranchLevels = 192;

#ifdef Q_OS_UNIX
bool runningAsRoot()
{
    return ::geteuid() == 0;
}
#endif

} // namespace

class TestCFile : public QObject
{
    Q_OBJECT

private slots:
    void kindsAndOrder()
    {
        QTemporaryDir dir;
        MAKE_TREE(dir);
        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, treeWalk());
    }

    // The rule is asked, after a folder's event, whether to enter it, with the folder's path
    // relative to the root (separator-ended, empty at the root) and its name; a folder it
    // refuses is reported and not walked, and the walk goes on after it.
    void folderRule_data()
    {
        QTest::addColumn<bool>("trailingSeparator");
        QTest::newRow("root as given") << false;
        QTest::newRow("root with its separator") << true;
    }
    void folderRule()
    {
        QFETCH(bool, trailingSeparator);
        QTemporaryDir dir;
        writeFile(dir.path() + "/a/b/f.txt");
        writeFile(dir.path() + "/a/skip/g.txt");
        writeFile(dir.path() + "/c/skip.txt");
        writeFile(dir.path() + "/x.txt");
        const QString root = rootOf(dir) + (trailingSeparator ? QString(QDir::separator()) : QString());
        QStringList asked;
        CFile walker;
        walker.setRule(std::make_shared<const WalkRule>(
            QString(), [&asked](QStringView folder, QStringView name) {
                asked.append(QDir::fromNativeSeparators(folder.toString()) + '|' + name.toString());
                return name != u"skip";
            }));
        walker.setPath(root);
        Recorder rec(walker, root);
        QCOMPARE(walker.Run(), 0);
        const Entries expected = {
            {"a", CFile::Folder},   {"a/b", CFile::Folder},        {"a/b/f.txt", CFile::File},
            {"a/skip", CFile::Folder}, {"c", CFile::Folder},       {"c/skip.txt", CFile::File},
            {"x.txt", CFile::File}, {"", CFile::End},
        };
        QCOMPARE(rec.entries, expected);
        QCOMPARE(asked, QStringList({"|a", "a/|b", "a/|skip", "|c"}));

        // A null rule is the default: every folder entered.
        walker.setRule(nullptr);
        rec.entries.clear();
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries.size(), expected.size() + 1);
    }

    void rootWithTrailingSeparator()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/f");
        CFile walker;
        walker.setPath(rootOf(dir) + QDir::separator());
        QStringList paths;
        connect(&walker, &CFile::ListProcess, this, [&](const QString &p, int, bool &) { paths << p; });
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(paths, QStringList({rootOf(dir, "f"), QString()}));
    }

    void badRoot_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing") << "nothing-here";
        QTest::newRow("a file") << "file";
        QTest::newRow("empty path") << "";
    }
    void badRoot()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        writeFile(dir.path() + "/file");
        CFile walker;
        walker.setPath(relative.isEmpty() ? QString() : rootOf(dir, relative));
        Recorder rec(walker, rootOf(dir));
        QCOMPARE(walker.Run(), -1);
        QCOMPARE(rec.entries, Entries({{"", CFile::End}}));
    }

    // Cancel set by the handler of the n-th entry: nothing after it but the end.
    void cancel_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("first") << 0;
        QTest::newRow("inside a folder") << 3;
        QTest::newRow("last entry") << int(treeWalk().size() - 2);
    }
    void cancel()
    {
        QFETCH(int, stopAt);
        QTemporaryDir dir;
        MAKE_TREE(dir);
        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        rec.onEntry = [&](const Entry &) {
            if (rec.entries.size() == stopAt + 1)
                walker.setCancel(true);
        };
        QCOMPARE(walker.Run(), -1);
        Entries expected = treeWalk().mid(0, stopAt + 1);
        expected.append({"", CFile::End});
        QCOMPARE(rec.entries, expected);
        QVERIFY(walker.Cancel());

        // Cleared again, the next walk is whole.
        walker.setCancel(false);
        rec.entries.clear();
        rec.onEntry = nullptr;
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, treeWalk());
    }

    void cancelledBeforeRun()
    {
        QTemporaryDir dir;
        MAKE_TREE(dir);
        CFile walker;
        walker.setPath(rootOf(dir));
        walker.setCancel(true);
        Recorder rec(walker, rootOf(dir));
        QCOMPARE(walker.Run(), -1);
        QCOMPARE(rec.entries, Entries({{"", CFile::End}}));
    }

    // A Run from inside the event walks whole, and the outer walk then goes on where it was.
    void nestedRun()
    {
        QTemporaryDir dir;
        MAKE_TREE(dir);
        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        int nestedResult = 1;
        bool nested = false;
        rec.onEntry = [&](const Entry &e) {
            if (e.path == "a/empty" && !nested) {
                nested = true;
                nestedResult = walker.Run();
            }
        };
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(nestedResult, 0);
        Entries expected = treeWalk().mid(0, 3) + treeWalk() + treeWalk().mid(3);
        QCOMPARE(rec.entries, expected);
    }

    // The nested walk ends by a stop, as a search started right after a stop does.
    void nestedRunAfterStop()
    {
        QTemporaryDir dir;
        MAKE_TREE(dir);
        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        bool nested = false;
        rec.onEntry = [&](const Entry &e) {
            if (e.path == "a" && !nested) {
                nested = true;
                walker.setCancel(true); // the stop ...
                walker.setCancel(false); // ... and a new start at once
                QCOMPARE(walker.Run(), 0);
            }
            if (e.kind == CFile::End)
                walker.setCancel(true); // as the search window does at every end
        };
        QCOMPARE(walker.Run(), -1);
        Entries expected = treeWalk().mid(0, 2) + treeWalk();
        expected.append({"", CFile::End});
        QCOMPARE(rec.entries, expected);
    }

    void walkerDestroyedByHandler()
    {
        QTemporaryDir dir;
        MAKE_TREE(dir);
        auto *walker = new CFile;
        walker->setPath(rootOf(dir));
        int seen = 0;
        connect(walker, &CFile::ListProcess, this, [&](const QString &, int, bool &) {
            if (++seen == 2)
                delete walker;
        });
        QCOMPARE(walker->Run(), -1);
        QCOMPARE(seen, 2);
    }

    // A folder that disappears before the walk reaches it is skipped; the walk goes on.
    void vanishingFolder()
    {
        QTemporaryDir dir;
        MAKE_TREE(dir);
        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        rec.onEntry = [&](const Entry &e) {
            if (e.path == capitalName)
                QVERIFY(QDir(dir.path() + "/a").removeRecursively());
        };
        QCOMPARE(walker.Run(), 0);
        Entries expected = treeWalk();
        expected.removeAt(2); // a/empty
        expected.removeAt(2); // a/z.txt
        QCOMPARE(rec.entries, expected);
    }

#ifdef Q_OS_UNIX
    // A folder that cannot be opened is reported, but not entered; the walk goes on.
    // Root reads every folder, so as root the check runs again as the user nobody.
    // POSIX only: it is made with permission bits and checked as another user.
    void unreadableFolder()
    {
        const QByteArray fixture = qgetenv("KTR_TEST_UNREADABLE_FIXTURE");
        QTemporaryDir dir;
        QString root = QString::fromLocal8Bit(fixture);
        if (root.isEmpty()) {
            root = dir.path();
            writeFile(root + "/a/secret.txt");
            writeFile(root + "/b.txt");
            QDir().mkpath(root + "/locked-root");
            QVERIFY(::chmod(QFile::encodeName(root + "/a").constData(), 0) == 0);
            QVERIFY(::chmod(QFile::encodeName(root + "/locked-root").constData(), 0) == 0);
            QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
        }
        if (runningAsRoot()) {
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            if (setpriv.isEmpty())
                QSKIP("running as root, and setpriv (util-linux) is missing to run as nobody");
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KTR_TEST_UNREADABLE_FIXTURE", QFile::encodeName(root));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups",
                                  QCoreApplication::applicationFilePath(), "unreadableFolder"});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitCode() == 0, output.constData());
            QVERIFY2(!output.contains("SKIP"), output.constData());
            QVERIFY2(output.contains("PASS   : TestCFile::unreadableFolder()"), output.constData());
            ::chmod(QFile::encodeName(root + "/a").constData(), 0755);
            ::chmod(QFile::encodeName(root + "/locked-root").constData(), 0755);
            return;
        }
        CFile walker;
        walker.setPath(root);
        Recorder rec(walker, root);
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, Entries({{"a", CFile::Folder}, {"b.txt", CFile::File},
                                       {"locked-root", CFile::Folder}, {"", CFile::End}}));

        CFile lockedRoot;
        lockedRoot.setPath(root + "/locked-root");
        QCOMPARE(lockedRoot.Run(), -1);
        if (fixture.isEmpty()) {
            ::chmod(QFile::encodeName(root + "/a").constData(), 0755);
            ::chmod(QFile::encodeName(root + "/locked-root").constData(), 0755);
        }
    }
#endif

    // No recursion, and no path limit: every level of a tree far deeper than the system's
    // path limit is walked, the file at its bottom is reported, and the descriptors (Windows:
    // handles) held stay few.
    void deepTree()
    {
        QTemporaryDir dir;
        const int depth = WalkFixtures::deepLevels();
        const QString bottom = WalkFixtures::makeChain(dir.path(), depth, "d", "bottom.txt", "x");
        QVERIFY(!bottom.isEmpty());
        writeFile(dir.path() + "/z.txt");

        CFile walker;
        walker.setPath(rootOf(dir));
        int folders = 0;
        int mostDescriptors = 0;
        QStringList files;
        connect(&walker, &CFile::ListProcess, this, [&](const QString &p, int kind, bool &) {
            folders += kind == CFile::Folder;
            if (kind == CFile::File)
                files << p;
            if (folders % 500 == 0)
                mostDescriptors = qMax(mostDescriptors, WalkFixtures::openHandles());
        });
        const int before = WalkFixtures::openHandles();
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(folders, depth);
        QCOMPARE(files, QStringList({WalkFixtures::native(bottom + "/bottom.txt"), rootOf(dir, "z.txt")}));
        QVERIFY2(mostDescriptors <= before + mostHeldByWalk + 2,
                 qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(mostDescriptors).arg(before)));
        QCOMPARE(WalkFixtures::openHandles(), before);
        QVERIFY(WalkFixtures::removeTree(dir.path() + "/d"));
    }

    // Coming back up from below the deepest kept descriptors, the walk still enters the folders
    // that follow: at every level of a chain deeper than that, "a" goes on and "b" holds a file.
    void foldersAfterADeepBranch()
    {
        QTemporaryDir dir;
        const int depth = deepBranchLevels;
        QString level = dir.path();
        QStringList expected;
        for (int k = 0; k < depth; ++k) {
            writeFile(level + "/b/x.txt");
            expected << WalkFixtures::native(level + "/b/x.txt");
            level += "/a";
        }
        QVERIFY(QDir().mkpath(level));
        std::reverse(expected.begin(), expected.end()); // the deepest "b" comes first

        CFile walker;
        walker.setPath(rootOf(dir));
        QStringList files;
        connect(&walker, &CFile::ListProcess, this, [&](const QString &p, int kind, bool &) {
            if (kind == CFile::File)
                files << p;
        });
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(files, expected);
    }

#ifdef Q_OS_UNIX
    // Names are bytes: two names that differ only in a byte that is not UTF-8 are two entries,
    // in byte order, each with its own lossless name, and a folder so named is entered.
    void namesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        QVERIFY(WalkFixtures::writeNative(root + "/a\xff.txt", "ff"));
        QVERIFY(WalkFixtures::writeNative(root + "/a\xfe.txt", "fe"));
        QVERIFY(::mkdir(root + "/d\x80", 0755) == 0);
        QVERIFY(WalkFixtures::writeNative(root + "/d\x80/in.txt", "in"));

        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, Entries({{NativePath::fromNative("a\xfe.txt"), CFile::File},
                                       {NativePath::fromNative("a\xff.txt"), CFile::File},
                                       {NativePath::fromNative("d\x80"), CFile::Folder},
                                       {NativePath::fromNative("d\x80/in.txt"), CFile::File},
                                       {"", CFile::End}}));

        std::vector<CFile::Entry> listed;
        QVERIFY(CFile::ListFolder(dir.path(), listed));
        QCOMPARE(listed.size(), size_t(3));
        QCOMPARE(NativePath::toNative(CFile::EntryPath(dir.path(), listed[1].name)), root + "/a\xff.txt");
        QVERIFY(WalkFixtures::removeTree(dir.path())); // QTemporaryDir cannot name them
    }
#endif

    // Names are listed in the order of their code points, whatever the platform keeps them in
    // (UTF-8 bytes, UTF-16 units): U+FF5E comes before U+1F600, whose UTF-16 form starts with
    // a surrogate (U+D83D) that UTF-16 order would put first.
    void codePointOrder()
    {
        QTemporaryDir dir;
        const QStringList names = {u"aZ.txt"_qs, u"a\u00e9.txt"_qs, u"a\uff5e.txt"_qs, u"a\U0001F600.txt"_qs};
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            writeFile(dir.path() + '/' + *it);
        std::vector<CFile::Entry> listed;
        QVERIFY(CFile::ListFolder(rootOf(dir), listed));
        QStringList order;
        for (const CFile::Entry &entry : listed)
            order << entry.name;
        QCOMPARE(order, names);
    }

    // A root that is a link to a folder is walked as that folder, under the path as given;
    // links met below it are still not followed.
    void linkedRoot_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("result");
        QTest::newRow("link to a folder") << "link" << 0;
        QTest::newRow("with a separator") << "link/" << 0;
        QTest::newRow("link to a link to a folder") << "link-to-link" << 0;
        QTest::newRow("link to a file") << "link-to-file" << -1;
        QTest::newRow("dangling link") << "dangling" << -1;
    }
    void linkedRoot()
    {
        QFETCH(QString, root);
        QFETCH(int, result);
        QTemporaryDir dir;
        writeFile(dir.path() + "/real/f.txt");
        writeFile(dir.path() + "/real/sub/g.txt");
        writeFile(dir.path() + "/other/h.txt");
        const WalkFixtures::RemovedAtEnd removedAtEnd(dir.path());
        if (!WalkFixtures::makeLink(dir.path() + "/real/inner", dir.path() + "/other", true))
            QSKIP("the system makes no symbolic links here (Windows: developer mode or the privilege)");
        QVERIFY(WalkFixtures::makeLink(dir.path() + "/link", "real", true));
        QVERIFY(WalkFixtures::makeLink(dir.path() + "/link-to-link", "link", true));
        QVERIFY(WalkFixtures::makeLink(dir.path() + "/link-to-file", "real/f.txt", false));
        QVERIFY(WalkFixtures::makeLink(dir.path() + "/dangling", "nothing", false));

        CFile walker;
        walker.setPath(rootOf(dir, root));
        Recorder rec(walker, rootOf(dir, root));
        QCOMPARE(walker.Run(), result);
        if (result != 0) {
            QCOMPARE(rec.entries, Entries({{"", CFile::End}}));
            return;
        }
        QCOMPARE(rec.entries, Entries({{"f.txt", CFile::File},
                                       {"inner", CFile::Other},
                                       {"sub", CFile::Folder},
                                       {"sub/g.txt", CFile::File},
                                       {"", CFile::End}}));

        // The engine's own listing of a root does the same, and of any other folder does not.
        std::vector<CFile::Entry> listed;
        QVERIFY(CFile::ListFolder(rootOf(dir, root), listed, true));
        QCOMPARE(listed.size(), size_t(3));
        if (!root.endsWith('/'))
            QVERIFY(!CFile::ListFolder(rootOf(dir, root), listed, false));
    }

#ifdef Q_OS_WIN
    // The kinds from what a listing says of an entry, as Wine cannot make most of them: a
    // reparse point that names another place is not walked into, whatever its target; one
    // that holds its own data is what it is; a link without the folder flag is a file when
    // it opens as one, and only then is it opened.
    void kindFromListing_data()
    {
        QTest::addColumn<quint32>("attributes");
        QTest::addColumn<quint32>("tag");
        QTest::addColumn<bool>("opensAsFile");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("opened");
        const quint32 dir = FILE_ATTRIBUTE_DIRECTORY;
        const quint32 reparse = FILE_ATTRIBUTE_REPARSE_POINT;
        const quint32 file = FILE_ATTRIBUTE_ARCHIVE;
        QTest::newRow("file") << file << 0u << false << int(CFile::File) << false;
        QTest::newRow("folder") << dir << 0u << false << int(CFile::Folder) << false;
        QTest::newRow("folder link") << (dir | reparse) << quint32(IO_REPARSE_TAG_SYMLINK) << false << int(CFile::Other) << false;
        QTest::newRow("junction") << (dir | reparse) << quint32(IO_REPARSE_TAG_MOUNT_POINT) << false << int(CFile::Other) << false;
        QTest::newRow("folder, tag unknown (Wine)") << (dir | reparse) << 0u << false << int(CFile::Other) << false;
        QTest::newRow("cloud-file folder") << (dir | reparse) << 0x9000101Au << false << int(CFile::Folder) << false;
        QTest::newRow("link to a file") << (file | reparse) << quint32(IO_REPARSE_TAG_SYMLINK) << true << int(CFile::File) << true;
        QTest::newRow("link to a folder, no folder flag") << (file | reparse) << quint32(IO_REPARSE_TAG_SYMLINK) << false << int(CFile::Other) << true;
        QTest::newRow("deduplicated file") << (file | reparse) << 0x80000013u << false << int(CFile::File) << false;
        QTest::newRow("file, tag unknown") << (file | reparse) << 0u << true << int(CFile::File) << true;
    }
    void kindFromListing()
    {
        QFETCH(quint32, attributes);
        QFETCH(quint32, tag);
        QFETCH(bool, opensAsFile);
        bool opened = false;
        const int kind = FolderListing::kindOf(attributes, tag, [&] {
            opened = true;
            return opensAsFile;
        });
        QTEST(kind, "kind");
        QTEST(opened, "opened");
    }

    // The root of a drive (a root with its separator, which has no "." or ".." entries) lists,
    // and holds the first folder on the way to this test's temporary folder.
    void driveRoot()
    {
        QTemporaryDir dir;
        const QString path = rootOf(dir);
        QVERIFY(path.size() > 3 && path[1] == u':' && path[2] == u'\\');
        std::vector<CFile::Entry> listed;
        QVERIFY(CFile::ListFolder(path.left(3), listed, true));
        const QString first = path.mid(3).section(u'\\', 0, 0);
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const CFile::Entry &entry) {
            return entry.name.compare(first, Qt::CaseInsensitive) == 0;
        });
        QVERIFY2(found != listed.end(), qPrintable(first));
        QCOMPARE(found->kind, int(CFile::Folder));
        for (const CFile::Entry &entry : listed)
            QVERIFY(entry.name != u"." && entry.name != u"..");
    }

    // A junction is a reparse point like a folder link: listed, not walked into, and not listed
    // as a folder met below the root; as the root it is walked as its folder.
    void junctionNotWalked()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/real/f.txt");
        const WalkFixtures::RemovedAtEnd removedAtEnd(dir.path());
        if (!WalkFixtures::makeJunction(dir.path() + "/real/up", dir.path()))
            QSKIP("the system makes no junctions here (Wine 8 has no FSCTL_SET_REPARSE_POINT)");
        CFile walker;
        walker.setPath(rootOf(dir));
        Recorder rec(walker, rootOf(dir));
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, Entries({{"real", CFile::Folder}, {"real/f.txt", CFile::File},
                                       {"real/up", CFile::Other}, {"", CFile::End}}));
        std::vector<CFile::Entry> listed;
        QVERIFY(!CFile::ListFolder(rootOf(dir, "real/up"), listed, false));
        QVERIFY(CFile::ListFolder(rootOf(dir, "real/up"), listed, true));
        QCOMPARE(listed.size(), size_t(1));
    }

    // Windows names are UTF-16 and may hold an unpaired surrogate: it is listed as that very
    // unit, and the reported path names the same file again.
    void unpairedSurrogateName()
    {
        QTemporaryDir dir;
        QString name = QStringLiteral("a?.txt");
        name[1] = QChar(char16_t(0xD800));
        const QString path = rootOf(dir, name);
        const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(NativePath::toWin32Long(path).utf16()),
                                          GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && WalkFixtures::underWine())
            QSKIP("Wine keeps names as UTF-8 on Unix and refuses an unpaired surrogate");
        QVERIFY(file != INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
        writeFile(dir.path() + "/ab");
        std::vector<CFile::Entry> listed;
        QVERIFY(CFile::ListFolder(rootOf(dir), listed));
        QCOMPARE(listed.size(), size_t(2));
        QCOMPARE(listed[0].name, u"ab"_qs);
        QCOMPARE(listed[1].name, name);
        const QString reported = CFile::EntryPath(rootOf(dir), listed[1].name);
        QCOMPARE(reported, path);
        QVERIFY(::GetFileAttributesW(reinterpret_cast<const wchar_t *>(NativePath::toWin32Long(reported).utf16()))
                != INVALID_FILE_ATTRIBUTES);
        QVERIFY(WalkFixtures::removeTree(path));
    }
#endif
};

QTEST_GUILESS_MAIN(TestCFile)
#include "tst_cfile.moc"
