#include "CFile.h"
#include "FolderChain.h"
#include "NativePath.h"
#include "WalkFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Collects the events of walks, relative to root. A handler may act on an entry.
class Recorder : public QObject
{
public:
    Recorder(CFile &walker, const QString &root)
        : m_root(root.endsWith('/') ? root : root + '/')
    {
        connect(&walker, &CFile::ListProcess, this, [this](const QString &path, int kind, bool &) {
            entries.append({kind == CFile::End ? path : path.mid(m_root.size()), kind});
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

// root/ with files, folders, links, a FIFO and names whose byte order matters.
void makeTree(const QString &root)
{
    writeFile(root + "/b.txt");
    writeFile(root + "/B.txt");
    writeFile(root + "/a/z.txt");
    QDir().mkpath(root + "/a/empty");
    writeFile(root + u"/\u00e9.txt"_qs);
    writeFile(root + "/c d.txt");
    QVERIFY(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0644) == 0);
    QVERIFY(QFile::link(root + "/b.txt", root + "/link-file"));
    QVERIFY(QFile::link(root + "/a", root + "/link-folder"));
    QVERIFY(QFile::link(root + "/missing", root + "/link-dangling"));
}

const Entries treeWalk = {
    {"B.txt", CFile::File},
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

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

class TestCFile : public QObject
{
    Q_OBJECT

private slots:
    void kindsAndOrder()
    {
        QTemporaryDir dir;
        makeTree(dir.path());
        CFile walker;
        walker.setPath(dir.path());
        Recorder rec(walker, dir.path());
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, treeWalk);
    }

    void rootWithTrailingSeparator()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/f");
        CFile walker;
        walker.setPath(dir.path() + "/");
        QStringList paths;
        connect(&walker, &CFile::ListProcess, this, [&](const QString &p, int, bool &) { paths << p; });
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(paths, QStringList({dir.path() + "/f", QString()}));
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
        walker.setPath(relative.isEmpty() ? QString() : dir.path() + "/" + relative);
        Recorder rec(walker, dir.path());
        QCOMPARE(walker.Run(), -1);
        QCOMPARE(rec.entries, Entries({{"", CFile::End}}));
    }

    // Cancel set by the handler of the n-th entry: nothing after it but the end.
    void cancel_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("first") << 0;
        QTest::newRow("inside a folder") << 3;
        QTest::newRow("last entry") << int(treeWalk.size() - 2);
    }
    void cancel()
    {
        QFETCH(int, stopAt);
        QTemporaryDir dir;
        makeTree(dir.path());
        CFile walker;
        walker.setPath(dir.path());
        Recorder rec(walker, dir.path());
        rec.onEntry = [&](const Entry &) {
            if (rec.entries.size() == stopAt + 1)
                walker.setCancel(true);
        };
        QCOMPARE(walker.Run(), -1);
        Entries expected = treeWalk.mid(0, stopAt + 1);
        expected.append({"", CFile::End});
        QCOMPARE(rec.entries, expected);
        QVERIFY(walker.Cancel());

        // Cleared again, the next walk is whole.
        walker.setCancel(false);
        rec.entries.clear();
        rec.onEntry = nullptr;
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(rec.entries, treeWalk);
    }

    void cancelledBeforeRun()
    {
        QTemporaryDir dir;
        makeTree(dir.path());
        CFile walker;
        walker.setPath(dir.path());
        walker.setCancel(true);
        Recorder rec(walker, dir.path());
        QCOMPARE(walker.Run(), -1);
        QCOMPARE(rec.entries, Entries({{"", CFile::End}}));
    }

    // A Run from inside the event walks whole, and the outer walk then goes on where it was.
    void nestedRun()
    {
        QTemporaryDir dir;
        makeTree(dir.path());
        CFile walker;
        walker.setPath(dir.path());
        Recorder rec(walker, dir.path());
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
        Entries expected = treeWalk.mid(0, 3) + treeWalk + treeWalk.mid(3);
        QCOMPARE(rec.entries, expected);
    }

    // The nested walk ends by a stop, as a search started right after a stop does.
    void nestedRunAfterStop()
    {
        QTemporaryDir dir;
        makeTree(dir.path());
        CFile walker;
        walker.setPath(dir.path());
        Recorder rec(walker, dir.path());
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
        Entries expected = treeWalk.mid(0, 2) + treeWalk;
        expected.append({"", CFile::End});
        QCOMPARE(rec.entries, expected);
    }

    void walkerDestroyedByHandler()
    {
        QTemporaryDir dir;
        makeTree(dir.path());
        auto *walker = new CFile;
        walker->setPath(dir.path());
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
        makeTree(dir.path());
        CFile walker;
        walker.setPath(dir.path());
        Recorder rec(walker, dir.path());
        rec.onEntry = [&](const Entry &e) {
            if (e.path == "B.txt")
                QVERIFY(QDir(dir.path() + "/a").removeRecursively());
        };
        QCOMPARE(walker.Run(), 0);
        Entries expected = treeWalk;
        expected.removeAt(2); // a/empty
        expected.removeAt(2); // a/z.txt
        QCOMPARE(rec.entries, expected);
    }

    // A folder that cannot be opened is reported, but not entered; the walk goes on.
    // Root reads every folder, so as root the check runs again as the user nobody.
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

    // No recursion, and no path limit: every level of a tree far deeper than PATH_MAX is
    // walked, the file at its bottom is reported, and the descriptors held stay few.
    void deepTree()
    {
        QTemporaryDir dir;
        const int depth = 10000;
        const QByteArray bottom = WalkFixtures::makeChain(dir.path(), depth, "d", "bottom.txt", "x");
        QVERIFY(!bottom.isEmpty());
        writeFile(dir.path() + "/z.txt");

        CFile walker;
        walker.setPath(dir.path());
        int folders = 0;
        int mostDescriptors = 0;
        QStringList files;
        connect(&walker, &CFile::ListProcess, this, [&](const QString &p, int kind, bool &) {
            folders += kind == CFile::Folder;
            if (kind == CFile::File)
                files << p;
            if (folders % 500 == 0)
                mostDescriptors = qMax(mostDescriptors, WalkFixtures::openDescriptors());
        });
        const int before = WalkFixtures::openDescriptors();
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(folders, depth);
        QCOMPARE(files, QStringList({QFile::decodeName(bottom) + "/bottom.txt", dir.path() + "/z.txt"}));
        QVERIFY2(mostDescriptors <= before + int(FolderChain::MaxOpen) + 2,
                 qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(mostDescriptors).arg(before)));
        QCOMPARE(WalkFixtures::openDescriptors(), before);
        QVERIFY(WalkFixtures::removeTree(dir.path() + "/d"));
    }

    // Coming back up from below the deepest kept descriptors, the walk still enters the folders
    // that follow: at every level of a chain deeper than that, "a" goes on and "b" holds a file.
    void foldersAfterADeepBranch()
    {
        QTemporaryDir dir;
        const int depth = int(FolderChain::MaxOpen) * 3;
        QString level = dir.path();
        QStringList expected;
        for (int k = 0; k < depth; ++k) {
            writeFile(level + "/b/x.txt");
            expected << level + "/b/x.txt";
            level += "/a";
        }
        QVERIFY(QDir().mkpath(level));
        std::reverse(expected.begin(), expected.end()); // the deepest "b" comes first

        CFile walker;
        walker.setPath(dir.path());
        QStringList files;
        connect(&walker, &CFile::ListProcess, this, [&](const QString &p, int kind, bool &) {
            if (kind == CFile::File)
                files << p;
        });
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(files, expected);
    }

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
        walker.setPath(dir.path());
        Recorder rec(walker, dir.path());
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
        QVERIFY(QFile::link(dir.path() + "/other", dir.path() + "/real/inner"));
        QVERIFY(QFile::link("real", dir.path() + "/link"));
        QVERIFY(QFile::link("link", dir.path() + "/link-to-link"));
        QVERIFY(QFile::link("real/f.txt", dir.path() + "/link-to-file"));
        QVERIFY(QFile::link("nothing", dir.path() + "/dangling"));

        CFile walker;
        walker.setPath(dir.path() + "/" + root);
        Recorder rec(walker, dir.path() + "/" + root);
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
        QVERIFY(CFile::ListFolder(dir.path() + "/" + root, listed, true));
        QCOMPARE(listed.size(), size_t(3));
        if (!root.endsWith('/'))
            QVERIFY(!CFile::ListFolder(dir.path() + "/" + root, listed, false));
    }
};

QTEST_GUILESS_MAIN(TestCFile)
#include "tst_cfile.moc"
