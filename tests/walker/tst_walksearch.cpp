#include "CTextFile.h"
#include "ClassKTR.h"
#include "NativePath.h"
#include "PendingMessages.h"
#include "WalkFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Hit
{
    QString line;
    QString path;
    bool operator==(const Hit &o) const { return line == o.line && path == o.path; }
};

char *toString(const Hit &hit)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(hit.line, NativePath::display(hit.path))));
}

// The hits of one whole search of root for needle in *.txt.
QList<Hit> search(const QString &root, bool lookAhead, int *result = nullptr)
{
    ClassKTR engine;
    engine.setLookAhead(lookAhead);
    engine.setPath(root);
    engine.setWildCard(QStringLiteral("*.txt"));
    engine.setKeyWord(QStringLiteral("needle"));
    QList<Hit> hits;
    QObject::connect(&engine, &ClassKTR::ListProcess, &engine,
                     [&](int, int, int, const QString &line, const QString &path, bool &) {
                         if (!path.isEmpty())
                             hits.append({line, path});
                     });
    const int ran = engine.Run();
    if (result)
        *result = ran;
    return hits;
}

} // namespace

// What the walker's paths mean to a whole search: files reached under their real names, at
// any depth, and under a root that is a link.
class TestWalkSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PendingMessages::setSliceMs(0);
        // Made once: making and removing the levels takes longer than searching them.
        m_deepBottom = WalkFixtures::makeChain(m_deep.path(), WalkFixtures::deepLevels(), "d", "bottom.txt", "a needle\n");
        QVERIFY(!m_deepBottom.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(WalkFixtures::removeTree(m_deep.path() + "/d")); }

    void bothWays_data()
    {
        QTest::addColumn<bool>("lookAhead");
        QTest::newRow("calling thread") << false;
        QTest::newRow("look-ahead") << true;
    }

#ifdef Q_OS_UNIX
    // POSIX only: Windows names are UTF-16 (tst_cfile checks an unpaired surrogate there).
    // Two names that differ only in a byte that is not UTF-8: each file is searched under its
    // own name, with its own text, and each hit's path reads that very file again.
    void namesThatAreNotUtf8_data() { bothWays_data(); }
    void namesThatAreNotUtf8()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        QVERIFY(WalkFixtures::writeNative(root + "/a\xff.txt", "one needle\n"));
        QVERIFY(WalkFixtures::writeNative(root + "/a\xfe.txt", "two needle\n"));

        const QString fe = NativePath::fromNative(root + "/a\xfe.txt");
        const QString ff = NativePath::fromNative(root + "/a\xff.txt");
        QCOMPARE(search(dir.path(), lookAhead), QList<Hit>({{"two needle", fe}, {"one needle", ff}}));
        for (const auto &[path, text] : {std::pair(fe, "two needle\n"), std::pair(ff, "one needle\n")}) {
            CTextFile file;
            file.setPath(path);
            QString read;
            QVERIFY(file.ReadText(read));
            QCOMPARE(read, QString::fromLatin1(text));
        }
        QVERIFY(WalkFixtures::removeTree(dir.path())); // QTemporaryDir cannot name them
    }
#endif

    // A file thousands of characters down, far past the system's path limit, is read and its
    // hit reported.
    void deepTree_data() { bothWays_data(); }
    void deepTree()
    {
        QFETCH(bool, lookAhead);
        int result = 1;
        const QList<Hit> hits = search(WalkFixtures::native(m_deep.path()), lookAhead, &result);
        QCOMPARE(result, 0);
        QCOMPARE(hits, QList<Hit>({{"a needle", WalkFixtures::native(m_deepBottom + "/bottom.txt")}}));
    }

    // A linked root is searched as its folder, under the path as given; a link to a folder
    // inside it is not followed.
    void linkedRoot_data() { bothWays_data(); }
    void linkedRoot()
    {
        QFETCH(bool, lookAhead);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/real"));
        QVERIFY(QDir().mkpath(dir.path() + "/other"));
        for (const char *name : {"/real/f.txt", "/other/h.txt"}) {
            QFile file(dir.path() + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("needle") == 6);
        }
        const WalkFixtures::RemovedAtEnd removedAtEnd(dir.path());
        if (!WalkFixtures::makeLink(dir.path() + "/real/inner", dir.path() + "/other", true))
            QSKIP("the system makes no symbolic links here (Windows: developer mode or the privilege)");
        QVERIFY(WalkFixtures::makeLink(dir.path() + "/link", "real", true));

        int result = 1;
        const QList<Hit> hits = search(WalkFixtures::native(dir.path() + "/link"), lookAhead, &result);
        QCOMPARE(result, 0);
        QCOMPARE(hits, QList<Hit>({{"needle", WalkFixtures::native(dir.path() + "/link/f.txt")}}));
    }

private:
    QTemporaryDir m_deep;
    QString m_deepBottom;
};

QTEST_GUILESS_MAIN(TestWalkSearch)
#include "tst_walksearch.moc"
